# The installer's modules are linked into test_install; the end-to-end cases run the programs.
if(TARGET test_install)
  target_link_libraries(test_install PRIVATE installer_modules)
  add_dependencies(test_install installer Tvfcsrch)
endif()

# A whole installation typed into a real terminal (tmux), ending in the menu shell's stand-in.
tvfc_tmux_test(install.tmux_installation ${CMAKE_CURRENT_LIST_DIR}/tmux_install.sh 180
               ARGS ${CMAKE_BINARY_DIR}/bin)

# make install's tree into a staging prefix; the installed installer finds its disks and the
# installed shell its help.
add_test(NAME install.installed_copy
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/installed_copy.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(install.installed_copy PROPERTIES TIMEOUT 180 LABELS install)
