include_guard(GLOBAL)

# Test programs for the core and the machines built on it are 68000 assembly, assembled at build
# time with Debian's binutils-m68k-linux-gnu (the sources are committed, never the bytes).
find_program(ZV_M68K_AS m68k-linux-gnu-as)
find_program(ZV_M68K_LD m68k-linux-gnu-ld)
find_program(ZV_M68K_OBJCOPY m68k-linux-gnu-objcopy)
if(ZV_M68K_AS AND ZV_M68K_LD AND ZV_M68K_OBJCOPY)
  set(ZV_M68K_TOOLS ON CACHE INTERNAL "")
else()
  set(ZV_M68K_TOOLS OFF CACHE INTERNAL "")
  message(WARNING "binutils-m68k-linux-gnu is missing: the 68000 program tests are not built")
endif()

# zv_m68k_programs(target OUTPUT_DIR dir ADDRESS addr SOURCES a.s ...): each source becomes
# dir/<name>.bin, a flat image of its text linked to run at addr (68000 instructions only).
function(zv_m68k_programs target)
  cmake_parse_arguments(A "" "OUTPUT_DIR;ADDRESS" "SOURCES" ${ARGN})
  set(bins)
  file(MAKE_DIRECTORY ${A_OUTPUT_DIR})
  foreach(src IN LISTS A_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    set(base ${A_OUTPUT_DIR}/${name})
    add_custom_command(OUTPUT ${base}.bin
      COMMAND ${ZV_M68K_AS} -m68000 -o ${base}.o ${CMAKE_CURRENT_SOURCE_DIR}/${src}
      COMMAND ${ZV_M68K_LD} -Ttext=${A_ADDRESS} --entry=${A_ADDRESS} -o ${base}.elf ${base}.o
      COMMAND ${ZV_M68K_OBJCOPY} -O binary ${base}.elf ${base}.bin
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${src}
      COMMENT "Assembling 68000 program ${name}" VERBATIM)
    list(APPEND bins ${base}.bin)
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${bins})
endfunction()
