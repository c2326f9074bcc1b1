# The helper programs are run end to end; cmake --install into a scratch prefix.
if(TARGET test_tools)
  add_dependencies(test_tools Tvfcsrch installer Tovanel dosdir keytest menutree dosvm helpc menudemo
                   formdemo windemo)
  # The screenshot test reads the pictures back with libpng.
  if(TARGET screenshot)
    target_link_libraries(test_tools PRIVATE PNG::PNG)
  else()
    set_property(TARGET test_tools APPEND PROPERTY COMPILE_DEFINITIONS TVFC_NO_SCREENSHOT)
  endif()
endif()
add_test(NAME tools.install_prefix
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR})
add_test(NAME tools.run_sample
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_sample_test.sh
                 ${CMAKE_SOURCE_DIR}/examples/run-sample.sh ${CMAKE_BINARY_DIR}/bin)
# make screenshots still makes every picture of the README (into a scratch folder).
if(TARGET screenshot)
  add_test(NAME tools.screenshots
           COMMAND sh -c "out=$(mktemp -d) && trap 'rm -rf \"$out\"' EXIT && \"$0\" \"$1\" \"$out\" && test $(ls \"$out\"/*.png | wc -l) -eq 6"
                   ${CMAKE_SOURCE_DIR}/tools/make-screenshots.sh ${CMAKE_BINARY_DIR}/bin)
endif()
# The Debian package (make deb): its contents; installed, run and removed where the test runs as
# root. Only in the plain build (the sanitizer builds' programs are not for a package); never
# beside another test (it writes into the system), and a lock file makes runs from other build
# folders take turns.
if(NOT TVFC_SANITIZE AND NOT TVFC_TSAN)
  add_test(NAME tools.debian_package
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/deb_test.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
                   ${CMAKE_SOURCE_DIR})
  set_tests_properties(tools.debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                       RUN_SERIAL TRUE RESOURCE_LOCK dpkg)
endif()
