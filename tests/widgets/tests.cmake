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

# Fuzz runs of the value conversions and the line editor (clang with TVFC_FUZZ only).
if(TVFC_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The editor's sources are built into each target so that the fuzzer sees their coverage.
  set(fuzz_edit_sources ${CMAKE_SOURCE_DIR}/widgets/value.cpp ${CMAKE_SOURCE_DIR}/widgets/edit.cpp
      ${CMAKE_SOURCE_DIR}/widgets/edit_buffer.cpp)
  foreach(name value edit)
    add_executable(fuzz_${name} ${CMAKE_CURRENT_LIST_DIR}/fuzz_${name}.cpp ${fuzz_edit_sources})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${name} PRIVATE textui)
    # The editor target opens the screen and reads keys for every input: fewer runs.
    set(runs 1000000)
    if(name STREQUAL "edit")
      set(runs 50000)
    endif()
    add_test(NAME widgets.fuzz_${name} COMMAND fuzz_${name} -runs=${runs} -max_len=256 -seed=1)
    set_tests_properties(widgets.fuzz_${name} PROPERTIES ENVIRONMENT "TVFC_SCREEN=none;TVFC_MOUSE=off")
  endforeach()
endif()

# The real-terminal test of a form: tmux runs formdemo and types into it.
tvfc_tmux_test(widgets.tmux_formdemo ${CMAKE_CURRENT_LIST_DIR}/tmux_formdemo.sh 120
               ARGS $<TARGET_FILE:formdemo>)

# The real-terminal test of a menu and the message box it opens.
tvfc_tmux_test(widgets.tmux_menudemo ${CMAKE_CURRENT_LIST_DIR}/tmux_menudemo.sh 120
               ARGS $<TARGET_FILE:menudemo>)
