# What the programs are made of. The linker's maps of the programs (LINK_MAP_DIR) name every
# library it took in; packaging/third_party.py finds their Debian packages, versions and
# licences (packaging/licences.tsv gives the licence of each source package, and a library it
# does not know fails the build), and writes the notices that every package carries: in the
# archives and the page THIRD-PARTY-NOTICES, in the .deb its copyright file, in Debian's
# machine-readable form. At packaging time it writes each package's bill of materials
# (cmake/packaging/package_finish.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(DPKG_QUERY dpkg-query)
# dpkg's database: its status file records every installed package and its version, and dpkg
# rewrites it whenever a package is installed, upgraded or removed. The programs are linked
# again, and the notices written again, whenever it changes: an upgraded static library (the C
# library after a security fix) then reaches the programs and their notices, Built-Using and
# bills of materials without a clean build. (A library's own file keeps the time its package
# gave it, older than the last link, so its time alone would not tell.)
set(DPKG_ADMINDIR /var/lib/dpkg CACHE PATH "dpkg's database, the folder of its status file")
set(dpkg_status)
if(DPKG_QUERY AND EXISTS ${DPKG_ADMINDIR}/status)
  set(dpkg_status ${DPKG_ADMINDIR}/status)
  set_property(TARGET program_runtime APPEND PROPERTY INTERFACE_LINK_DEPENDS ${dpkg_status})
endif()
set(third_party ${PROJECT_BINARY_DIR}/third-party)
set(third_party_script ${PROJECT_SOURCE_DIR}/packaging/third_party.py)
# The script and the modules it imports: a change to any of them writes the notices again.
file(GLOB third_party_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/*.py)
if(MSVC OR NOT DPKG_QUERY)
  message(STATUS "No notices of the libraries inside the programs: they need dpkg-query and "
    "a link map")
else()
  set(third_party_outputs ${third_party}/record.json ${third_party}/THIRD-PARTY-NOTICES
    ${third_party}/copyright ${third_party}/built-using)
  # The browser page ships both programs as one module (web/): its notices count what that
  # module holds.
  set(module_option)
  set(module_target)
  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    set(module_option --module ${LINK_MAP_DIR}/programs.map)
    set(module_target programs)
  endif()
  add_custom_command(OUTPUT ${third_party_outputs}
    COMMAND ${Python3_EXECUTABLE} ${third_party_script} record
      --licence-table ${PROJECT_SOURCE_DIR}/packaging/licences.tsv
      --own-licence ${PROJECT_SOURCE_DIR}/LICENSE --version ${PROJECT_VERSION} --out ${third_party}
      --admindir ${DPKG_ADMINDIR} ${module_option}
      ${LINK_MAP_DIR}/picture_demo.map ${LINK_MAP_DIR}/fraction_demo.map
    DEPENDS picture_demo fraction_demo ${module_target} ${third_party_modules}
      ${PROJECT_SOURCE_DIR}/packaging/licences.tsv ${PROJECT_SOURCE_DIR}/LICENSE ${dpkg_status}
    COMMENT "Finding the libraries inside the programs and their licences")
  add_custom_target(third_party_notices ALL DEPENDS ${third_party_outputs})
endif()
set(CPACK_CONSOLE_DEMOS_PYTHON ${Python3_EXECUTABLE})
set(CPACK_CONSOLE_DEMOS_THIRD_PARTY ${third_party})
set(CPACK_CONSOLE_DEMOS_THIRD_PARTY_SCRIPT ${third_party_script})
