# The real-terminal test of the menu shell: tmux runs Tovanel, a user opens a sub-menu, reads
# help, runs a program and comes back.
add_test(NAME shell.tmux_tovanel
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tmux_tovanel.sh $<TARGET_FILE:Tovanel>
                 ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg)
set_tests_properties(shell.tmux_tovanel PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
# Adding an application through the Tovanel menu's form in a real terminal and starting it: a
# host program, and a DOS program in DOSBox (headless) when DOSBox is installed.
add_test(NAME shell.tmux_add_app
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tmux_add_app.sh $<TARGET_FILE:Tovanel>
                 ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg)
set_tests_properties(shell.tmux_add_app PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
# DOS programs on the built-in machine, in the terminal itself, started from the menu shell.
add_test(NAME shell.tmux_builtin
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tmux_builtin.sh $<TARGET_FILE:Tovanel>
                 ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg
                 ${CMAKE_SOURCE_DIR}/examples/drive_c/GAMES/DIGGER.COM)
set_tests_properties(shell.tmux_builtin PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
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
add_test(NAME shell.tmux_suspend
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/tmux_suspend.sh $<TARGET_FILE:Tovanel>
                 ${CMAKE_BINARY_DIR}/bin/Tvfchelp.msg 50)
set_tests_properties(shell.tmux_suspend PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE
                     LABELS shell)
