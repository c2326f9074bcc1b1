# The real-terminal test of the menu shell: tmux runs Tovanel, a user opens a sub-menu, reads
# help, runs a program and comes back.
tvfc_tmux_test(shell.tmux_tovanel ${CMAKE_CURRENT_LIST_DIR}/tmux_tovanel.sh 120
               ARGS $<TARGET_FILE:Tovanel>
                    ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg)
# Adding an application through the Tovanel menu's form in a real terminal and starting it: a
# host program, and a DOS program in DOSBox (headless) when DOSBox is installed.
tvfc_tmux_test(shell.tmux_add_app ${CMAKE_CURRENT_LIST_DIR}/tmux_add_app.sh 120
               ARGS $<TARGET_FILE:Tovanel>
                    ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg)
# DOS programs on the built-in machine, in the terminal itself, started from the menu shell.
tvfc_tmux_test(shell.tmux_builtin ${CMAKE_CURRENT_LIST_DIR}/tmux_builtin.sh 120
               ARGS $<TARGET_FILE:Tovanel>
                    ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg
                    ${CMAKE_SOURCE_DIR}/examples/drive_c/GAMES/DIGGER.COM)
# The writers of the lists side by side, hundreds of rounds: a labelled set of its own
# (ctest -L loops), run by make test with the rest.
if(TARGET test_shell)
  add_test(NAME shell.loops
           COMMAND test_shell --gtest_also_run_disabled_tests "--gtest_filter=ShellLoops.DISABLED_*")
  set_tests_properties(shell.loops PROPERTIES LABELS loops TIMEOUT 900
                       ENVIRONMENT "TVFC_SCREEN=none")
endif()

# Stop and continue in a job-control shell, 50 times before and 50 after a program ended with
# Ctrl-C: the shell's terminal is back after each stop and Tovanel's after each fg.
tvfc_tmux_test(shell.tmux_suspend ${CMAKE_CURRENT_LIST_DIR}/tmux_suspend.sh 300
               ARGS $<TARGET_FILE:Tovanel>
                    ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg
                    50
               LABELS shell)
