# The sample drive's programs, each run with /Q in DOSBox (skipped where it is not installed).
add_test(NAME vm.sample_programs_dosbox
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/sample_dosbox_test.sh
                 ${CMAKE_SOURCE_DIR}/examples/drive_c ${CMAKE_BINARY_DIR}/sample_programs.tsv)
set_tests_properties(vm.sample_programs_dosbox PROPERTIES SKIP_RETURN_CODE 77 LABELS vm TIMEOUT 180)
