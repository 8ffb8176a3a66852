# Read by cpack before it makes the package: without SOURCE_DATE_EPOCH in
# the environment, the date of the commit checked out becomes the time stamp
# of every file and archive member. Outside a git checkout the time of the
# run is used, as cpack does by default.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_LEXVOCAB_GIT)
  execute_process(
    COMMAND ${CPACK_LEXVOCAB_GIT} -C ${CPACK_LEXVOCAB_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_status
    ERROR_QUIET)
  if(git_status EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
