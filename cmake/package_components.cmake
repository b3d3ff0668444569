# Read by cpack for each generator: what goes into which kind of package.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian carries the licence in its copyright file.
  set(CPACK_COMPONENTS_ALL programs readme debian)
else()
  # Archives unpack into a folder of their own name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
