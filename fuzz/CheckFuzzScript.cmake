# Fails unless scripts/fuzz.sh, where there is no fuzz build, lists the targets and tells how to make
# one: run as a copy in FOLDER beside the targets' sources (names only), without build-fuzz/.
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/scripts ${FOLDER}/fuzz)
file(COPY ${SOURCE}/scripts/fuzz.sh DESTINATION ${FOLDER}/scripts)
file(GLOB sources RELATIVE ${SOURCE}/fuzz ${SOURCE}/fuzz/*Target.cpp)
set(targets "")
foreach(source ${sources})
  file(TOUCH ${FOLDER}/fuzz/${source})
  string(REGEX REPLACE "Target[.]cpp$" "" name ${source})
  list(APPEND targets ${name})
endforeach()
list(SORT targets)
list(JOIN targets " " targets)

set(told "there is no fuzz build [(]build-fuzz/[)]: [.]/setup --fuzz makes it\n")
# check(STATUS ERROR ARGUMENTS...): the exit status, the whole standard error as a regular expression.
function(check status expected)
  execute_process(COMMAND bash ${FOLDER}/scripts/fuzz.sh ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc STREQUAL status OR NOT err MATCHES "^${expected}$" OR NOT out STREQUAL "")
    message(FATAL_ERROR "fuzz.sh ${ARGN}: status ${rc} (expected ${status}), standard error:\n${err}")
  endif()
endfunction()
check(2 "usage: .*/fuzz[.]sh TARGET SECONDS [[]libFuzzer options[.][.][.][]]\nTARGET: ${targets}\n${told}")
check(1 "build-fuzz/fuzz/corvane_fuzz_wire is missing: ${told}" wire 5)
check(2 "unknown target: nothing [(]TARGET: ${targets}[)]\n" nothing 5)
message(STATUS "fuzz.sh without a fuzz build: ${targets}")
