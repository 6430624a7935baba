# tovik_program(target edition sources...): one edition's program, src/main/main.cpp over the
# shared libraries with the edition's record compiled in (and any further sources).
function(tovik_program target edition)
  tovik_edition_symbol(${edition} symbol)
  add_executable(${target} "${CMAKE_SOURCE_DIR}/src/main/main.cpp" ${ARGN})
  target_compile_definitions(${target} PRIVATE TOVIK_PROGRAM_EDITION=${symbol})
  target_link_libraries(${target} PRIVATE tovik_app tovik_webkit_engine)
  tovik_warnings(${target})
endfunction()
