# The real-terminal test: tmux runs keytest and types keys into it.
tvfc_tmux_test(screen.tmux_keytest ${CMAKE_CURRENT_LIST_DIR}/tmux_keytest.sh 120
               ARGS $<TARGET_FILE:keytest>)

# The same for the windows: tmux runs windemo, moves and cycles windows and changes the colours.
tvfc_tmux_test(screen.tmux_windemo ${CMAKE_CURRENT_LIST_DIR}/tmux_windemo.sh 120
               ARGS $<TARGET_FILE:windemo>)

# Fuzzing the terminal key decoder (clang's libFuzzer), run for a bounded number of inputs.
if(TVFC_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_keydecoder ${CMAKE_CURRENT_LIST_DIR}/fuzz_keydecoder.cpp)
  target_link_libraries(fuzz_keydecoder PRIVATE textui)
  target_compile_options(fuzz_keydecoder PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_keydecoder PRIVATE -fsanitize=fuzzer)
  add_test(NAME screen.fuzz_keydecoder COMMAND fuzz_keydecoder -runs=100000 -max_len=256 -seed=1)
endif()
