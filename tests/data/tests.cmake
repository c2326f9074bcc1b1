# Fuzz runs of the list-file and configuration readers (clang with TVFC_FUZZ only).
if(TVFC_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The data sources are built into each target so that the fuzzer sees their coverage; the
  # rest comes from textui.
  file(GLOB fuzz_data_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.cpp)
  # Large seeds (many entries, long lines, deep nesting) are made at test time, not kept.
  add_executable(fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
  add_test(NAME fuzz_seeds COMMAND fuzz_seeds ${CMAKE_BINARY_DIR}/fuzz)
  set_tests_properties(fuzz_seeds PROPERTIES FIXTURES_SETUP fuzz_seeds)
  foreach(name applist menufile learned config)
    add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp ${fuzz_data_sources})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE textui)
    # New inputs go to the build tree; the committed seeds are only read.
    set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
    file(MAKE_DIRECTORY ${work}/corpus ${work}/artifacts ${work}/seeds)
    add_test(NAME fuzz_${name}
      COMMAND fuzz_${name} -max_total_time=15 -rss_limit_mb=2048 -timeout=10
              -artifact_prefix=${work}/artifacts/ ${work}/corpus
              ${CMAKE_CURRENT_LIST_DIR}/corpus/${name} ${work}/seeds)
    set_tests_properties(fuzz_${name} PROPERTIES ENVIRONMENT "TVFC_SCREEN=none" TIMEOUT 120
                         FIXTURES_REQUIRED fuzz_seeds)
  endforeach()
endif()
