# Run by CTest: compile one fuzz target with clang++, then fuzz it for SECONDS.
# Inputs: CLANGXX, FLAGS and SOURCES ("|"-separated), ROOT (repository), WORK (scratch folder).
string(REPLACE "|" ";" flags "${FLAGS}")
string(REPLACE "|" ";" sources "${SOURCES}")
list(TRANSFORM sources PREPEND "${ROOT}/")
file(MAKE_DIRECTORY ${WORK}/corpus)

execute_process(COMMAND ${CLANGXX} ${flags} -I${ROOT} ${sources} -o ${WORK}/fuzzer RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "Building the fuzz target failed")
endif()

# Findings (crash-*, leak-*, timeout-*) land in WORK; the corpus grows from run to run.
execute_process(COMMAND ${WORK}/fuzzer -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
                        -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK}/corpus
                RESULT_VARIABLE fuzzed)
if(NOT fuzzed EQUAL 0)
  message(FATAL_ERROR "The fuzz target found a failure; the input is in ${WORK}")
endif()
