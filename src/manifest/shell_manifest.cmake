# The whole manifest record, over the generated parts.
add_library(tovik_manifest STATIC shell_manifest.cpp)
target_include_directories(tovik_manifest PUBLIC "${CMAKE_SOURCE_DIR}/src" "${TOVIK_GENERATED_DIR}")
target_link_libraries(tovik_manifest PUBLIC tovik_assets tovik_acl_data tovik_window_icon)
tovik_warnings(tovik_manifest)

tovik_test(tovik_manifest_test
  SOURCES shell_manifest_test.cpp asset_table_test.cpp
  LIBS tovik_manifest OpenSSL::Crypto)
target_compile_definitions(tovik_manifest_test PRIVATE
  TOVIK_DESKTOP_FILE="${TOVIK_ICONS_DIR}/${tovik_product_id}.desktop"
  TOVIK_EXECUTABLE="${TOVIK_EXECUTABLE_NAME}")
