# Include layers: cmake -DROOT=<tree> -P layer_check.cmake
#
# Every folder includes from the repository root, so the compiler cannot stop a file from reaching
# upward; this check does. Layers, lowest first (a file may include its own layer and those below):
#
#   platform (base: profile, code page, heap)
#   platform/host (terminal, key decoder)    platform/dos (DOS services)
#   platform/pc (BIOS, video, keyboard, mouse, interrupts; the console ties pc and host together)
#   platform/vm (the built-in machine: a processor over pc and dos, for the tool dosvm)
#   dos < data < screen < widgets < programs (search, install, shell; tools also use search)
#
# Further: platform/host is seen only by the console wiring in platform/pc; the DOS services'
# internals (dos_attr.h, dos_fs.h, dos_internal.h) and test seams (dos_seams.h) stay inside the
# platform, the host-path mapping (hostpath.h) is for the platform and tools; outside platform/ a
# file includes only C++ standard headers (no POSIX or ncurses), and ncurses only in
# platform/host; libpng and zlib only in the screenshot tool (tools/screenshot.cpp), so that no
# program links them.
# tests/ and bench/ are not checked: they set up hosts and reach into every layer on purpose.
#
# Prints one line per offending include and fails when there is any.
if(NOT ROOT)
  message(FATAL_ERROR "layer_check: ROOT not given")
endif()

set(allowed_platform platform)
set(allowed_platform/host platform platform/host)
set(allowed_platform/dos platform platform/dos)
set(allowed_platform/pc platform platform/host platform/dos platform/pc)
set(allowed_platform/vm platform platform/dos platform/pc platform/vm)
set(allowed_dos platform platform/dos platform/pc dos)
set(allowed_data ${allowed_dos} data)
set(allowed_screen ${allowed_data} screen)
set(allowed_widgets ${allowed_screen} widgets)
set(allowed_search ${allowed_widgets} search)
set(allowed_install ${allowed_widgets} install)
set(allowed_shell ${allowed_widgets} shell)
set(allowed_tools ${allowed_widgets} platform/vm search tools)
set(layers platform platform/host platform/dos platform/pc platform/vm dos data screen widgets search install
           shell tools)

# The layer of a path relative to the root ("platform/pc/bios.h" -> "platform/pc"); "" if none.
function(layer_of path out)
  set(result "")
  if(path MATCHES "^platform/(host|dos|pc|vm)/")
    set(result "platform/${CMAKE_MATCH_1}")
  elseif(path MATCHES "^([a-z]+)/")
    set(result "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(layer ${layers})
  file(GLOB files LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${ROOT}/${f} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(kind "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      if(kind STREQUAL "<")
        set(shown "<${header}>")
      else()
        set(shown "\"${header}\"")
      endif()
      set(why "")
      if(kind STREQUAL "<")
        if(header MATCHES "^(n?curses|term\\.h|ncursesw/)")
          if(NOT layer STREQUAL "platform/host")
            set(why "ncurses outside platform/host")
          endif()
        elseif(header MATCHES "^(png|zlib)\\.h$")
          if(NOT f STREQUAL "tools/screenshot.cpp")
            set(why "libpng and zlib only in the screenshot tool")
          endif()
        elseif(NOT layer MATCHES "^platform" AND NOT header MATCHES "^[a-z_]+$")
          set(why "system header outside platform/")
        endif()
      elseif(header MATCHES "\\.\\.")
        set(why "relative path")
      elseif(header MATCHES "/")
        layer_of("${header}" target)
        list(FIND allowed_${layer} "${target}" at)
        if(target STREQUAL "" OR at LESS 0)
          set(why "${layer} may not use ${target}")
        elseif(NOT layer MATCHES "^platform"
               AND header MATCHES "^platform/dos/(dos_attr|dos_fs|dos_internal|dos_seams)\\.h$")
          set(why "internal to the platform")
        elseif(header STREQUAL "platform/dos/hostpath.h"
               AND NOT layer MATCHES "^platform" AND NOT layer STREQUAL "tools")
          set(why "host paths are for the platform and tools")
        endif()
      endif()
      if(why)
        string(APPEND problems "${f}: #include ${shown}: ${why}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message("${problems}")
  message(FATAL_ERROR "layer check failed")
endif()
