# Read by cpack's scripts: why git cannot give the commit of a source folder, in words for a
# message, or nothing where it can. A clone on a machine without git is a checkout that git
# cannot read; the words say which of the two is missing.
function(git_checkout_missing source_dir variable)
  find_program(git_program git NO_CACHE)
  if(NOT git_program)
    set(${variable} "git is not installed" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${git_program} -C ${source_dir} rev-parse --verify -q HEAD
    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE not_a_checkout)
  if(not_a_checkout)
    set(${variable} "${source_dir} is not a git checkout" PARENT_SCOPE)
  else()
    set(${variable} "" PARENT_SCOPE)
  endif()
endfunction()
