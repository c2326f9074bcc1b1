# dosdir on the sample drive: the listing as DIR shows it, and a clear failure for a bad path.
set(_dosdir_env "TVFC_DRIVE_C=${CMAKE_SOURCE_DIR}/examples/drive_c;TVFC_FLOPPIES=;TVFC_SCREEN=none")
add_test(NAME dosdir.sample_drive COMMAND dosdir /S "C:\\*.*")
set_tests_properties(dosdir.sample_drive PROPERTIES ENVIRONMENT "${_dosdir_env}"
  PASS_REGULAR_EXPRESSION "Directory of C:\\\\\n.*\nAUTOEXEC\\.BAT +----- +[0-9]+\n.*Directory of C:\\\\DOS\n")
add_test(NAME dosdir.bad_path COMMAND dosdir "C:\\NO\\SUCH\\*.*")
set_tests_properties(dosdir.bad_path PROPERTIES ENVIRONMENT "${_dosdir_env}" WILL_FAIL TRUE)
add_test(NAME dosdir.bad_path_message COMMAND dosdir "Q:\\*.*")
set_tests_properties(dosdir.bad_path_message PROPERTIES ENVIRONMENT "${_dosdir_env}"
  PASS_REGULAR_EXPRESSION "dosdir: Q:\\\\\\*\\.\\*: Invalid drive")

# Fuzzing the key-script parser (clang's libFuzzer), run for a bounded number of inputs.
if(TVFC_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_keyscript ${CMAKE_CURRENT_LIST_DIR}/fuzz_keyscript.cpp)
  target_link_libraries(fuzz_keyscript PRIVATE textui)
  target_compile_options(fuzz_keyscript PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_keyscript PRIVATE -fsanitize=fuzzer)
  add_test(NAME platform.fuzz_keyscript
           COMMAND fuzz_keyscript -runs=50000 -max_len=256 -seed=1
                   -dict=${CMAKE_CURRENT_LIST_DIR}/keyscript.dict)
endif()

# The presenter's colours rendered by a real terminal emulator (xterm.js, headless), every cell
# compared with the screen dump, in each palette.
add_test(NAME platform.xtermjs_colours
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/xtermjs_colours.sh $<TARGET_FILE:keytest>)
set_tests_properties(platform.xtermjs_colours PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
