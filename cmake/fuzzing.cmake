# Fuzz targets and sanitizer builds. Both are separate build directories (scripts/test.sh makes
# them): the normal build is untouched, and tovik_fuzzer() does nothing there.
#
#   TOVIK_FUZZ=ON      (clang): everything is built with -fsanitize=fuzzer-no-link,address,undefined
#                      and tovik_fuzzer() adds a libFuzzer program; `tovik_fuzzers` builds them all.
#   TOVIK_SANITIZE=ON  everything is built with -fsanitize=address,undefined, for the tests.
option(TOVIK_FUZZ "Build the libFuzzer targets (configure with CC=clang CXX=clang++)" OFF)
option(TOVIK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(TOVIK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TOVIK_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
endif()

set(tovik_sanitizers "")
if(TOVIK_FUZZ OR TOVIK_SANITIZE)
  set(tovik_sanitizers "address,undefined")
endif()
if(tovik_sanitizers)
  # Undefined behaviour stops the program, so that a test or a fuzz run fails on it.
  add_compile_options(-fsanitize=${tovik_sanitizers} -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${tovik_sanitizers})
endif()
if(TOVIK_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_custom_target(tovik_fuzzers)
endif()

# tovik_fuzzer(<name> SOURCES <files> LIBS <libraries> CORPUS <seed directory>): a libFuzzer
# program whose source defines LLVMFuzzerTestOneInput. Its name and seed corpus are listed in
# <build>/fuzzers.txt, which scripts/fuzz.sh reads.
function(tovik_fuzzer name)
  if(NOT TOVIK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS OR NOT IS_DIRECTORY "${F_CORPUS}")
    message(FATAL_ERROR "tovik_fuzzer(${name}): CORPUS must name an existing directory")
  endif()
  add_executable(${name} ${F_SOURCES} ${F_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE
    TOVIK_TESTDATA_DIR="${TOVIK_TESTDATA_DIR}"
    TOVIK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  tovik_warnings(${name})
  add_dependencies(tovik_fuzzers ${name})
  set_property(GLOBAL APPEND PROPERTY TOVIK_FUZZER_LINES "${name}\t$<TARGET_FILE:${name}>\t${F_CORPUS}")
endfunction()

function(tovik_write_fuzzer_list)
  get_property(lines GLOBAL PROPERTY TOVIK_FUZZER_LINES)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/fuzzers.txt" CONTENT "${text}\n")
endfunction()
if(TOVIK_FUZZ)
  # Once every directory has registered its targets.
  cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL tovik_write_fuzzer_list)
endif()
