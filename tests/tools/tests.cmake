# The helper programs are run end to end; cmake --install into a scratch prefix.
if(TARGET test_tools)
  add_dependencies(test_tools Tvfcsrch installer Tovanel dosdir keytest menutree dosvm)
endif()
add_test(NAME tools.install_prefix
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
add_test(NAME tools.run_sample
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_sample_test.sh
                 ${CMAKE_SOURCE_DIR}/examples/run-sample.sh ${CMAKE_BINARY_DIR}/bin)
