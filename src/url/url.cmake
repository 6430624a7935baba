add_library(tovik_url STATIC
  domain_to_ascii.cpp
  host_parser.cpp
  ipv4_parser.cpp
  ipv6.cpp
  path_segments.cpp
  percent_encoding.cpp
  special_scheme.cpp
  url_parser.cpp
  url_parser_authority.cpp
  url_parser_path.cpp
  url_serializer.cpp)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
target_link_libraries(tovik_url PUBLIC tovik_common PkgConfig::ICU_UC)
tovik_warnings(tovik_url)

tovik_test(url_test SOURCES url_test.cpp LIBS tovik_url nlohmann_json::nlohmann_json)

if(COMMAND tovik_fuzzer)
  tovik_fuzzer(url_fuzz SOURCES url_fuzz.cpp LIBS tovik_url CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/url_fuzz_corpus)
endif()
