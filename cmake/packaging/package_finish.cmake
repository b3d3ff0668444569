# Run by cpack after each generator, with CPACK_PACKAGE_FILES naming what it made.
#
# CPack writes the members of a .deb (an ar archive) with the permissions the umask gives its
# temporary files; Debian's strip-nondeterminism gives them fixed ones, and the time stamp of the
# rest of the package.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      execute_process(COMMAND ${CPACK_CONSOLE_DEMOS_STRIP_NONDETERMINISM}
          --normalizers=+ar --type ar --timestamp $ENV{SOURCE_DATE_EPOCH} ${package}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()

# Each package's bill of materials, PACKAGE.cdx.json, beside it: its files, the programs and the
# libraries inside them, and for the page the npm packages in its code (packaging/third_party.py).
# (CPack's External generator, which makes the page, lists its own description of it too.)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(EXISTS ${CPACK_CONSOLE_DEMOS_THIRD_PARTY}/record.json AND NOT package MATCHES "\\.json$")
    get_filename_component(name ${package} NAME)
    set(npm)
    if(CPACK_CONSOLE_DEMOS_WEB_BUNDLED)
      set(npm --npm ${CPACK_CONSOLE_DEMOS_WEB_BUNDLED})
    endif()
    execute_process(COMMAND ${CPACK_CONSOLE_DEMOS_PYTHON} ${CPACK_CONSOLE_DEMOS_THIRD_PARTY_SCRIPT}
        sbom --record ${CPACK_CONSOLE_DEMOS_THIRD_PARTY}/record.json ${npm}
        ${package} ${CPACK_PACKAGE_DIRECTORY}/${name}.cdx.json
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# The release's source, made once with the archive of a native Linux build: the commit's files as
# git archives them (with the commit's time), compressed without a name or time.
if(CPACK_CONSOLE_DEMOS_SOURCE_ARCHIVE AND CPACK_GENERATOR STREQUAL "TGZ")
  set(source_archive ${CPACK_PACKAGE_DIRECTORY}/${CPACK_CONSOLE_DEMOS_SOURCE_ARCHIVE}.tar.gz)
  execute_process(COMMAND git -C ${CPACK_CONSOLE_DEMOS_SOURCE_DIR} rev-parse --verify -q HEAD
    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE not_a_checkout)
  if(not_a_checkout)
    message(STATUS "Not a git checkout: no source archive")
  else()
    execute_process(
      COMMAND git -C ${CPACK_CONSOLE_DEMOS_SOURCE_DIR} archive --format=tar
        --prefix=${CPACK_CONSOLE_DEMOS_SOURCE_ARCHIVE}/ HEAD
      COMMAND gzip -9 --no-name
      OUTPUT_FILE ${source_archive}
      COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "Source archive: ${source_archive}")
  endif()
endif()

# SHA256SUMS lists every package and bill of materials in the folder, in the form `sha256sum -c`
# reads. Those just made
# are still in cpack's working folder, to be copied into it next; the others are there already.
file(GLOB packages ${CPACK_PACKAGE_DIRECTORY}/*.deb ${CPACK_PACKAGE_DIRECTORY}/*.rpm
  ${CPACK_PACKAGE_DIRECTORY}/*.tar.gz ${CPACK_PACKAGE_DIRECTORY}/*.zip
  ${CPACK_PACKAGE_DIRECTORY}/*.html ${CPACK_PACKAGE_DIRECTORY}/*.cdx.json)
set(names)
foreach(package IN LISTS packages CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  if(NOT name MATCHES "\\.(deb|rpm|tar\\.gz|zip|html|cdx\\.json)$")
    continue() # such as the description of the page that CPack's External generator writes
  endif()
  list(APPEND names ${name})
  set(path_of_${name} ${package}) # the one just made, where there are two
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  file(SHA256 ${path_of_${name}} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
