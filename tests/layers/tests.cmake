# The include layer check on a fixture tree of bad includes, and on the repository.
add_test(NAME layers.check
  COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/layer_check.cmake
          -DFIXTURE=${CMAKE_CURRENT_LIST_DIR}/bad -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/expected.txt
          -DREPO=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/layer_check_test.cmake)
