# Runs one fuzz target for SECONDS from its seed corpus SEEDS, as a test of the fuzz preset: a
# crash, a hang, a memory blow-up or a broken property fails it and leaves the input in
# ARTIFACTS. The inputs the run adds go to a corpus of its own in WORK, made anew each time, so
# that the seeds in the repo stay as they are and every run starts from them alone. Prints the
# executions and the final coverage; on a failure, the end of the fuzzer's log too.
#
# usage: cmake -DFUZZER=PROGRAM -DSEEDS=DIR -DWORK=DIR -DARTIFACTS=DIR -DSECONDS=N -P run_fuzz.cmake
foreach(argument FUZZER SEEDS WORK ARTIFACTS SECONDS)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "run_fuzz.cmake needs -D${argument}=...")
    endif()
endforeach()

get_filename_component(name "${FUZZER}" NAME)
set(log "${WORK}/fuzz.log")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${ARTIFACTS}")
# libFuzzer writes what it adds to the first corpus folder and only reads the others. It prints
# to standard error; the targets print nothing else.
execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix=${ARTIFACTS}/ "${WORK}/corpus" "${SEEDS}"
    RESULT_VARIABLE status
    OUTPUT_QUIET ERROR_FILE "${log}")

# The log is read as one text: a list of its lines would not split inside square brackets.
file(READ "${log}" text)
set(counters "?")
set(executions "no")
set(coverage "no final coverage")
if(text MATCHES "INFO: Loaded 1 modules +\\(([0-9]+) inline 8-bit counters\\)")
    set(counters "${CMAKE_MATCH_1}")
endif()
if(text MATCHES "\tDONE +cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+)/")
    set(coverage "final coverage ${CMAKE_MATCH_1} of ${counters} counters (${CMAKE_MATCH_2} features), ${CMAKE_MATCH_3} inputs")
endif()
if(text MATCHES "stat::number_of_executed_units: *([0-9]+)")
    set(executions "${CMAKE_MATCH_1}")
endif()
message("${name}: ${executions} executions in ${SECONDS} s; ${coverage}")

if(NOT status EQUAL 0)
    string(LENGTH "${text}" length)
    if(length GREATER 4000)
        math(EXPR from "${length} - 4000")
        string(SUBSTRING "${text}" ${from} -1 text)
        string(FIND "${text}" "\n" line_end)
        math(EXPR from "${line_end} + 1")
        string(SUBSTRING "${text}" ${from} -1 text)
    endif()
    message("${text}")
    message(FATAL_ERROR "${name} failed (${status}); its log: ${log}, the input in ${ARTIFACTS}")
endif()
