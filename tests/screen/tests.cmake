# The real-terminal test: tmux runs keytest and types keys into it.
add_test(NAME screen.tmux_keytest
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tmux_keytest.sh $<TARGET_FILE:keytest>)
set_tests_properties(screen.tmux_keytest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)

# The same for the windows: tmux runs windemo, moves and cycles windows and changes the colours.
add_test(NAME screen.tmux_windemo
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tmux_windemo.sh $<TARGET_FILE:windemo>)
set_tests_properties(screen.tmux_windemo PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)

# Fuzzing the terminal key decoder (clang's libFuzzer), run for a bounded number of inputs.
if(TVFC_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_keydecoder ${CMAKE_CURRENT_LIST_DIR}/fuzz_keydecoder.cpp)
  target_link_libraries(fuzz_keydecoder PRIVATE textui)
  target_compile_options(fuzz_keydecoder PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_keydecoder PRIVATE -fsanitize=fuzzer)
  add_test(NAME screen.fuzz_keydecoder COMMAND fuzz_keydecoder -runs=100000 -max_len=256 -seed=1)
endif()
