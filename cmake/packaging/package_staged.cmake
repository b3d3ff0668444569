# Run by cpack for each generator once the files to package are installed in its working folder,
# CPACK_TEMPORARY_DIRECTORY, and before they are packaged. cpack makes the folders there with the
# umask's permissions; a package gets the same ones whatever the umask.
file(GLOB_RECURSE staged LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(path IN LISTS staged)
  if(IS_DIRECTORY ${path} AND NOT IS_SYMLINK ${path})
    file(CHMOD ${path} PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# Every staged file and folder takes the source's time. The archive generators set that time
# themselves; rpmbuild reads it from the files and clamps only those newer than the source, so a
# file older than the last commit (an old checkout) would otherwise keep its own.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND staged)
  execute_process(COMMAND touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} ${staged}
    COMMAND_ERROR_IS_FATAL ANY)
endif()
