# The installer's modules are linked into test_install; the end-to-end cases run the programs.
if(TARGET test_install)
  target_link_libraries(test_install PRIVATE installer_modules)
  add_dependencies(test_install installer Tvfcsrch)
endif()
