# The search tool's modules are linked into test_search; the end-to-end cases run the program.
if(TARGET test_search)
  target_link_libraries(test_search PRIVATE tvfcsrch_modules)
  add_dependencies(test_search Tvfcsrch)
endif()
