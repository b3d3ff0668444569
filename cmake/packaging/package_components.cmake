# Read by cpack for each generator: what goes into which kind of package, and the time that
# every package records.

# First, every tool the build's packages need (packaging.cmake): without one, nothing is made.
set(missing)
foreach(tool IN LISTS CPACK_CONSOLE_DEMOS_PACKAGE_TOOLS)
  string(REPLACE "|" ";" tool "${tool}")
  list(GET tool 0 path)
  list(GET tool 1 name)
  list(GET tool 2 debian_package)
  if(NOT path OR NOT EXISTS "${path}")
    list(APPEND missing "${name} (Debian package ${debian_package})")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  # (Indented, so that CMake prints it as one line.)
  message(FATAL_ERROR "  No package made; to make them all, install ${missing}")
endif()

# A cpack run starts with a packages folder that holds nothing of an earlier run, so that it ends
# holding exactly what this run made (cpack reads this file once per generator; the variable in
# its environment marks the first). What an earlier run left there is removed; anything else
# there is refused, since no release ships it.
if(NOT DEFINED ENV{CONSOLE_DEMOS_CPACK_RUN})
  set(ENV{CONSOLE_DEMOS_CPACK_RUN} 1)
  file(GLOB left LIST_DIRECTORIES true RELATIVE ${CPACK_CONSOLE_DEMOS_PACKAGES_DIR}
    ${CPACK_CONSOLE_DEMOS_PACKAGES_DIR}/*)
  set(foreign ${left})
  list(FILTER foreign EXCLUDE REGEX "^(SHA256SUMS|_CPack_Packages|${CPACK_PACKAGE_NAME}[-_].*)$")
  if(foreign)
    list(JOIN foreign ", " foreign)
    message(FATAL_ERROR "  No package made: ${CPACK_CONSOLE_DEMOS_PACKAGES_DIR} holds ${foreign}, "
      "which no release ships; move it away")
  endif()
  if(left)
    list(TRANSFORM left PREPEND ${CPACK_CONSOLE_DEMOS_PACKAGES_DIR}/)
    file(REMOVE_RECURSE ${left})
  endif()
  file(MAKE_DIRECTORY ${CPACK_CONSOLE_DEMOS_PACKAGES_DIR})
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian carries the licence in its copyright file.
  set(CPACK_COMPONENTS_ALL programs readme manual debian)
  # The Debian source packages whose code the static programs hold, in the Built-Using field.
  # CPack has no such field; it goes on a line of its own after the Source field, which CPack
  # writes as it is given.
  if(EXISTS ${CPACK_CONSOLE_DEMOS_THIRD_PARTY}/built-using)
    file(READ ${CPACK_CONSOLE_DEMOS_THIRD_PARTY}/built-using built_using)
    set(CPACK_DEBIAN_PACKAGE_SOURCE "${CPACK_PACKAGE_NAME}\nBuilt-Using: ${built_using}")
  endif()
elseif(NOT CPACK_GENERATOR STREQUAL "RPM")
  # Archives unpack into a folder of their own name.
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

# Packages made from the same commit are the same, bit for bit. Every time in them is the last
# commit's, unless SOURCE_DATE_EPOCH gives another (the Reproducible Builds convention, which
# CPack follows), and zip files, which record local time, record it in UTC.
include(${CMAKE_CURRENT_LIST_DIR}/git_checkout.cmake)
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  git_checkout_missing(${CPACK_CONSOLE_DEMOS_SOURCE_DIR} no_commit)
  if(no_commit)
    message(WARNING "${no_commit} and no SOURCE_DATE_EPOCH is set: packages carry today's date")
  else()
    execute_process(COMMAND git -C ${CPACK_CONSOLE_DEMOS_SOURCE_DIR} log -1 --format=%ct
      OUTPUT_VARIABLE last_commit_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{SOURCE_DATE_EPOCH} ${last_commit_time})
  endif()
endif()
set(ENV{TZ} UTC)
