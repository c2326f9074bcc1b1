# The include layer check: on the fixture tree it must fail and name exactly the offending
# includes of expected.txt (the fixture also holds includes that are allowed, which it must not
# name); on the repository it must pass.
# cmake -DCHECK=<layer_check.cmake> -DFIXTURE=<dir> -DEXPECTED=<file> -DREPO=<root> -P this
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with bad includes")
endif()
string(REGEX MATCHALL "[^\n]*: #include [^\n]*" found "${err}")
list(SORT found)
file(STRINGS ${EXPECTED} wanted)
list(SORT wanted)
if(NOT found STREQUAL wanted)
  string(REPLACE ";" "\n  " f "${found}")
  string(REPLACE ";" "\n  " w "${wanted}")
  message(FATAL_ERROR "reported:\n  ${f}\nexpected:\n  ${w}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${REPO} -P ${CHECK}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the repository fails the check:\n${err}")
endif()
