# A source named X_windows.cpp is the Windows twin of X.cpp, beside it (and
# a test X_windows_test.cpp that of X_test.cpp): a Windows build compiles
# the twin in its place, every other build X.cpp.
# Sources that stand on POSIX alone and have no twin (`posix_only`, names
# without their folder) are left out of a Windows build.
function(keep_system_sources sources_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "POSIX_ONLY")
  set(sources ${${sources_var}})
  if(WIN32)
    foreach(source ${sources})
      if(source MATCHES "^(.*)_windows(_test)?\\.cpp$")
        list(REMOVE_ITEM sources "${CMAKE_MATCH_1}${CMAKE_MATCH_2}.cpp")
      endif()
    endforeach()
    foreach(name ${arg_POSIX_ONLY})
      list(FILTER sources EXCLUDE REGEX "/${name}$")
    endforeach()
  else()
    list(FILTER sources EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()
