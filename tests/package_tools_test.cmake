# cpack on a build whose package tools have gone: it must make nothing and say in one line what to
# install. Runs the build's own CPack configuration with two tools pointed at paths that do not
# exist and the packages sent to a folder of the test's own.
#
#     cmake -DCONFIG=BUILD/CPackConfig.cmake -DWORK=FOLDER -P package_tools_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/packages)
include(${CONFIG})
set(tools)
foreach(tool IN LISTS CPACK_CONSOLE_DEMOS_PACKAGE_TOOLS)
  string(REPLACE "|" ";" fields "${tool}")
  list(GET fields 1 name)
  if(name STREQUAL "rpmbuild" OR name STREQUAL "strip-nondeterminism")
    list(POP_FRONT fields)
    list(PREPEND fields ${WORK}/gone/${name})
    list(JOIN fields "|" tool)
  endif()
  list(APPEND tools "${tool}")
endforeach()
file(READ ${CONFIG} config)
string(APPEND config "
set(CPACK_CONSOLE_DEMOS_PACKAGE_TOOLS \"${tools}\")
set(CPACK_PACKAGE_DIRECTORY \"${WORK}/cpack\")
set(CPACK_CONSOLE_DEMOS_PACKAGES_DIR \"${WORK}/packages\")
")
file(WRITE ${WORK}/CPackConfig.cmake "${config}")

execute_process(COMMAND ${CMAKE_CPACK_COMMAND} --config ${WORK}/CPackConfig.cmake
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(wanted "No package made; to make them all, install strip-nondeterminism (Debian package \
strip-nondeterminism), rpmbuild (Debian package rpm)")
string(FIND "${output}" "${wanted}" at)
if(NOT failed OR at LESS 0)
  message(FATAL_ERROR "cpack without its tools (exit ${failed}) did not say\n${wanted}\n"
    "It said:\n${output}")
endif()
file(GLOB_RECURSE made ${WORK}/packages/* ${WORK}/cpack/*)
if(made)
  message(FATAL_ERROR "cpack without its tools made ${made}")
endif()
