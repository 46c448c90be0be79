# Read by CTest as it starts, once for each Wine test program (backup_wine_test in
# CMakeLists.txt): the program's cases become CTest tests, run by wine-gtest. Each case is a test of
# its own in a fresh sandbox; a program made with SHARED_SANDBOX has one test per suite instead,
# whose cases run one after another, each in its own process, in one sandbox.
# The program lists its cases itself, under Wine: every program whose list is missing or older
# than the program is listed then, all of them in one sandbox (the manifest names them all).
# Set by the file that includes this one: wine_name, wine_program, wine_tests (the list's file),
# wine_shared, wine_directory, wine_runner, wine_manifest, wine_memory.

if(NOT EXISTS "${wine_tests}" OR "${wine_program}" IS_NEWER_THAN "${wine_tests}")
  file(STRINGS "${wine_manifest}" wine_entries)
  set(wine_stale "")
  foreach(wine_entry IN LISTS wine_entries)
    string(REPLACE "|" ";" wine_entry "${wine_entry}")
    list(GET wine_entry 0 wine_entry_tests)
    list(GET wine_entry 1 wine_entry_program)
    if(EXISTS "${wine_entry_program}" AND (NOT EXISTS "${wine_entry_tests}" OR
       "${wine_entry_program}" IS_NEWER_THAN "${wine_entry_tests}"))
      list(APPEND wine_stale "${wine_entry_tests}" "${wine_entry_program}")
    endif()
  endforeach()
  if(wine_stale)
    execute_process(COMMAND "${wine_runner}" list ${wine_stale}
      RESULT_VARIABLE wine_result OUTPUT_VARIABLE wine_output ERROR_VARIABLE wine_output
      TIMEOUT 600)
    if(NOT wine_result EQUAL 0)
      message(WARNING "Listing the Wine tests failed (${wine_result}):\n${wine_output}")
    endif()
  endif()
endif()

if(NOT EXISTS "${wine_tests}")
  add_test("${wine_name}_NOT_LISTED" sh -c
    "echo 'The cases of ${wine_program} could not be listed under Wine (see the warning above).'; exit 1")
  return()
endif()

# The list as GoogleTest prints it: "Suite." lines, each followed by its "  Case" lines (either
# may end with a "  # GetParam() = ..." comment); under Wine with CRLF line ends.
file(STRINGS "${wine_tests}" wine_lines)
set(wine_suites "")
foreach(wine_line IN LISTS wine_lines)
  string(REPLACE "\r" "" wine_line "${wine_line}")
  if(wine_line MATCHES "^([^ ]+\\.)( .*)?$")
    set(wine_suite "${CMAKE_MATCH_1}")
    list(APPEND wine_suites "${wine_suite}")
    set("wine_cases_${wine_suite}" "")
  elseif(wine_line MATCHES "^  ([^ ]+)( .*)?$" AND DEFINED wine_suite)
    list(APPEND "wine_cases_${wine_suite}" "${wine_suite}${CMAKE_MATCH_1}")
  endif()
endforeach()

# A suite that shares a sandbox runs as a few tests of at most this many cases each, so that on a
# machine with many cores no one test holds the end of the run (a sandbox costs about 2 s; a case
# of the window's suite about 6 s).
set(wine_chunk 2)
foreach(wine_suite IN LISTS wine_suites)
  set(wine_cases "${wine_cases_${wine_suite}}")
  list(LENGTH wine_cases wine_count)
  if(wine_shared)
    math(EXPR wine_parts "(${wine_count} + ${wine_chunk} - 1) / ${wine_chunk}")
    foreach(wine_part RANGE 1 ${wine_parts})
      math(EXPR wine_first "(${wine_part} - 1) * ${wine_chunk}")
      list(SUBLIST wine_cases ${wine_first} ${wine_chunk} wine_part_cases)
      list(LENGTH wine_part_cases wine_part_count)
      set(wine_test "${wine_suite}*")
      if(wine_parts GREATER 1)
        set(wine_test "${wine_suite}*:${wine_part}")
      endif()
      add_test("${wine_test}" "${wine_runner}" run --shared --memory "${wine_memory}"
        "${wine_test}" "${wine_program}" ${wine_part_cases})
      # wine-gtest gives each case 100 s at most. The cost puts the longer tests first when ctest
      # has no times of its own yet.
      math(EXPR wine_timeout "30 + 110 * ${wine_part_count}")
      math(EXPR wine_cost "2 + 6 * ${wine_part_count}")
      set_tests_properties("${wine_test}" PROPERTIES
        WORKING_DIRECTORY "${wine_directory}" TIMEOUT ${wine_timeout} COST ${wine_cost})
    endforeach()
  else()
    foreach(wine_case IN LISTS wine_cases)
      add_test("${wine_case}" "${wine_runner}" run --memory "${wine_memory}" "${wine_case}"
        "${wine_program}" "${wine_case}")
      set_tests_properties("${wine_case}" PROPERTIES WORKING_DIRECTORY "${wine_directory}" TIMEOUT 120
        COST 8)
    endforeach()
  endif()
endforeach()
