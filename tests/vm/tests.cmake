# The sample drive's programs, each run with /Q in DOSBox (skipped where it is not installed).
add_test(NAME vm.sample_programs_dosbox
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/sample_dosbox_test.sh
                 ${CMAKE_SOURCE_DIR}/examples/drive_c ${CMAKE_BINARY_DIR}/sample_programs.tsv)
set_tests_properties(vm.sample_programs_dosbox PROPERTIES SKIP_RETURN_CODE 77 LABELS vm TIMEOUT 180)

# The built-in machine's test programs, assembled by nasm: NAME.asm becomes NAME.COM, or
# NAME.EXE for those that carry their own MZ header; dos.inc holds the DOS calls they share.
find_program(NASM nasm REQUIRED)
set(vm_exe_programs memory)
set(vm_program_dir ${CMAKE_BINARY_DIR}/vm_programs)
file(GLOB vm_asm CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/programs/*.asm)
set(vm_program_files)
foreach(src ${vm_asm})
  get_filename_component(stem ${src} NAME_WE)
  string(REPLACE "refuse_" "" short ${stem})
  string(TOUPPER ${short} upper)
  if(stem IN_LIST vm_exe_programs)
    set(out ${vm_program_dir}/${upper}.EXE)
  else()
    set(out ${vm_program_dir}/${upper}.COM)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${vm_program_dir}
    COMMAND ${NASM} -I ${CMAKE_CURRENT_LIST_DIR}/programs/ -f bin -o ${out} ${src}
    DEPENDS ${src} ${CMAKE_CURRENT_LIST_DIR}/programs/dos.inc VERBATIM)
  list(APPEND vm_program_files ${out})
endforeach()
add_custom_target(vm_test_programs DEPENDS ${vm_program_files})
if(TARGET test_vm)
  add_dependencies(test_vm vm_test_programs sample_programs)
  target_compile_definitions(test_vm PRIVATE TVFC_VM_PROGRAMS="${vm_program_dir}")
endif()

# dosvm in a real terminal: resize, stop and continue, a key, the status.
tvfc_tmux_test(vm.tmux_dosvm ${CMAKE_CURRENT_LIST_DIR}/tmux_dosvm.sh 120
               ARGS $<TARGET_FILE:dosvm>
                    ${CMAKE_SOURCE_DIR}/examples/drive_c/GAMES/DIGGER.COM
               LABELS vm)
