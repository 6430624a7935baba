add_library(tovik_url STATIC
  domain_to_ascii.cpp
  host_parser.cpp
  ipv4_parser.cpp
  ipv6.cpp
  path_segments.cpp
  percent_encoding.cpp
  punycode.cpp
  special_scheme.cpp
  url_parser.cpp
  url_parser_authority.cpp
  url_parser_path.cpp
  url_serializer.cpp)
target_link_libraries(tovik_url PUBLIC tovik_common PkgConfig::IDN2)
tovik_warnings(tovik_url)

tovik_test(url_test SOURCES url_test.cpp LIBS tovik_url nlohmann_json::nlohmann_json)
