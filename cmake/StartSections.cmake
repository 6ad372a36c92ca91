# The code a start runs placed at the front of the library's text, and the guards of function-local
# statics at the front of its .bss (build.md, "Loading the library"). bfd's own script for the
# library's link, read from the linker at configure time, with cmake/StartSections.ld (the input
# sections an empty and a 2 KB script run, written by scripts/start-sections.py) included first in
# .text: the code stays in the one .text section that tools such as valgrind read. Where the linker
# prints no script of that shape, the library is linked as before.
function(corvane_start_sections target)
  set(list ${PROJECT_SOURCE_DIR}/cmake/StartSections.ld)
  set(script ${PROJECT_BINARY_DIR}/generated/library.ld)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -shared -fuse-ld=bfd -Wl,-z,pack-relative-relocs -Wl,--verbose -x c++ /dev/null
            -o ${PROJECT_BINARY_DIR}/generated/library-script-probe.so
    OUTPUT_VARIABLE verbose ERROR_QUIET RESULT_VARIABLE rc)
  file(REMOVE ${PROJECT_BINARY_DIR}/generated/library-script-probe.so)
  string(FIND "${verbose}" "==================================================\n" first)
  string(FIND "${verbose}" "\n==================================================" last REVERSE)
  if(NOT rc EQUAL 0 OR first EQUAL -1 OR last EQUAL -1)
    message(STATUS "The linker prints no default script: the library's start code is not placed")
    return()
  endif()
  math(EXPR first "${first} + 51")
  math(EXPR length "${last} - ${first}")
  string(SUBSTRING "${verbose}" ${first} ${length} default)
  set(text_head "\n  .text           :\n  {\n")
  set(bss_head "\n  .bss            :\n  {\n")
  string(FIND "${default}" "${text_head}" text_at)
  string(FIND "${default}" "${bss_head}" bss_at)
  if(text_at EQUAL -1 OR bss_at EQUAL -1)
    message(STATUS "The linker's default script holds no .text or .bss as expected: the library's start code is not placed")
    return()
  endif()
  string(REPLACE "${text_head}" "${text_head}    INCLUDE \"${list}\"\n" default "${default}")
  string(REPLACE "${bss_head}" "${bss_head}    *(.bss._ZGV*)\n" default "${default}")
  file(WRITE ${script}.new "${default}")
  file(COPY_FILE ${script}.new ${script} ONLY_IF_DIFFERENT)
  file(REMOVE ${script}.new)
  target_link_options(${target} PRIVATE -Wl,-T,${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list} ${script})
endfunction()
