# Run by cpack after each generator, with CPACK_PACKAGE_FILES naming what it made.
#
# CPack writes the members of a .deb (an ar archive) with the permissions the umask gives its
# temporary files; Debian's strip-nondeterminism gives them fixed ones, and the time stamp of the
# rest of the package.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    if(NOT CPACK_CONSOLE_DEMOS_STRIP_NONDETERMINISM)
      message(WARNING "No strip-nondeterminism: ${package} depends on the umask")
    elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
      execute_process(COMMAND ${CPACK_CONSOLE_DEMOS_STRIP_NONDETERMINISM}
          --normalizers=+ar --type ar --timestamp $ENV{SOURCE_DATE_EPOCH} ${package}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()

# SHA256SUMS lists every package in the folder, in the form `sha256sum -c` reads. Those just made
# are still in cpack's working folder, to be copied into it next; the others are there already.
file(GLOB packages ${CPACK_PACKAGE_DIRECTORY}/*.deb ${CPACK_PACKAGE_DIRECTORY}/*.rpm
  ${CPACK_PACKAGE_DIRECTORY}/*.tar.gz ${CPACK_PACKAGE_DIRECTORY}/*.zip)
set(names)
foreach(package IN LISTS packages CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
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
