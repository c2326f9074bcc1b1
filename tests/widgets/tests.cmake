# Fuzz run of the help file reader (clang with TVFC_FUZZ only), as the list-file readers are.
if(TVFC_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_helpfile ${CMAKE_CURRENT_LIST_DIR}/fuzz_helpfile.cpp
                 ${CMAKE_SOURCE_DIR}/widgets/helpfile.cpp)
  target_include_directories(fuzz_helpfile PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(fuzz_helpfile PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_helpfile PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_helpfile PRIVATE textui)
  set(work ${CMAKE_BINARY_DIR}/fuzz/helpfile)
  file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts)
  add_test(NAME fuzz_helpfile
    COMMAND fuzz_helpfile -max_total_time=15 -rss_limit_mb=2048 -timeout=10
            -artifact_prefix=${work}/artifacts/ ${work}/corpus
            ${CMAKE_CURRENT_LIST_DIR}/corpus/helpfile)
  set_tests_properties(fuzz_helpfile PROPERTIES ENVIRONMENT "TVFC_SCREEN=none" TIMEOUT 120)
endif()
