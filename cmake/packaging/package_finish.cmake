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

# What this generator made goes into the packages folder: each package (not the description of
# the page that CPack's External generator writes, which no release ships) with its bill of
# materials, PACKAGE.cdx.json, beside it: its files, the programs and the libraries inside them,
# and for the page the npm packages in its code (packaging/third_party.py).
set(packages_dir ${CPACK_CONSOLE_DEMOS_PACKAGES_DIR})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  if(CPACK_GENERATOR STREQUAL "External" AND name STREQUAL "${CPACK_PACKAGE_FILE_NAME}.json")
    continue()
  endif()
  file(COPY_FILE ${package} ${packages_dir}/${name})
  if(EXISTS ${CPACK_CONSOLE_DEMOS_THIRD_PARTY}/record.json)
    set(npm)
    if(CPACK_CONSOLE_DEMOS_WEB_BUNDLED)
      set(npm --npm ${CPACK_CONSOLE_DEMOS_WEB_BUNDLED})
    endif()
    execute_process(COMMAND ${CPACK_CONSOLE_DEMOS_PYTHON} ${CPACK_CONSOLE_DEMOS_THIRD_PARTY_SCRIPT}
        sbom --record ${CPACK_CONSOLE_DEMOS_THIRD_PARTY}/record.json ${npm}
        ${package} ${packages_dir}/${name}.cdx.json
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# The release's source, made once with the archive of a native Linux build: the commit's files as
# git archives them (with the commit's time), compressed without a name or time.
if(CPACK_CONSOLE_DEMOS_SOURCE_ARCHIVE AND CPACK_GENERATOR STREQUAL "TGZ")
  set(source_archive ${packages_dir}/${CPACK_CONSOLE_DEMOS_SOURCE_ARCHIVE}.tar.gz)
  include(${CMAKE_CURRENT_LIST_DIR}/git_checkout.cmake)
  git_checkout_missing(${CPACK_CONSOLE_DEMOS_SOURCE_DIR} no_commit)
  if(no_commit)
    message(STATUS "${no_commit}: no source archive")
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

# SHA256SUMS lists every file in the folder, in the form `sha256sum -c` reads: the run emptied
# it before its first generator (package_components.cmake), so these are the files it made.
file(GLOB made RELATIVE ${packages_dir} ${packages_dir}/*)
list(REMOVE_ITEM made SHA256SUMS)
list(SORT made)
set(sums "")
foreach(name IN LISTS made)
  file(SHA256 ${packages_dir}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE ${packages_dir}/SHA256SUMS "${sums}")
