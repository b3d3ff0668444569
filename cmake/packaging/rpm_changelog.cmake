# rpm_changelog(INPUT OUTPUT RELEASE): writes the Debian changelog INPUT in the form of RPM's
# %changelog section, so that one changelog serves both packages. Each entry
#
#   NAME (VERSION) DISTRIBUTION; urgency=...
#     * change,
#       continued
#    -- NAME <MAIL>  Tue, 15 Dec 2026 00:00:00 +0000
#
# becomes
#
#   * Tue Dec 15 2026 NAME <MAIL> - VERSION-RELEASE
#   - change,
#     continued
function(rpm_changelog input output release)
  file(STRINGS ${input} lines)
  set(result "")
  set(version "")
  set(changes "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND changes "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND changes "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      if(version STREQUAL "" OR changes STREQUAL "")
        message(FATAL_ERROR "${input}: a sign-off line without a version or changes before it")
      endif()
      set(signed_by ${CMAKE_MATCH_1})
      set(date "${CMAKE_MATCH_2} ${CMAKE_MATCH_4} ${CMAKE_MATCH_3} ${CMAKE_MATCH_5}")
      if(NOT result STREQUAL "")
        string(APPEND result "\n")
      endif()
      string(APPEND result "* ${date} ${signed_by} - ${version}-${release}\n${changes}")
      set(version "")
      set(changes "")
    elseif(NOT line MATCHES "^ *$")
      message(FATAL_ERROR "${input}: not understood: ${line}")
    endif()
  endforeach()
  if(result STREQUAL "")
    message(FATAL_ERROR "${input}: no complete entry")
  endif()
  file(WRITE ${output} "${result}")
endfunction()
