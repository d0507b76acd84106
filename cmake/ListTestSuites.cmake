# Run after a test program links: asks it for its tests and writes one CTest
# test per suite, which runs the suite's tests in one process.
#
# Inputs (-D): TEST_EXECUTABLE, CTEST_FILE, WORKING_DIR, SOURCE_DIR, SERIAL,
# TIMEOUT (seconds allowed for the listing).
execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIR}"
    TIMEOUT ${TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(REMOVE "${CTEST_FILE}")
    message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result}):\n${errors}${listing}")
endif()

# The listing has a suite per unindented line ("Suite." or "Prefix/Suite.",
# perhaps followed by "  # TypeParam = ..."), its tests indented below it.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND NOT suite MATCHES "(^|/)DISABLED_" AND line MATCHES "^  [^ #]" AND NOT line MATCHES "^  DISABLED_")
        list(APPEND suites "${suite}")
        set(suite "")
    endif()
endforeach()

set(content "")
foreach(suite IN LISTS suites)
    string(APPEND content
        "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
        " ENVIRONMENT [==[DRAVEL_SOURCE_DIR=${SOURCE_DIR}]==] RUN_SERIAL ${SERIAL})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
