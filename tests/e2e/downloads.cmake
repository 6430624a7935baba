# Downloads end to end: the test build of the application's command table and shell, with a
# key made for the test pinned in place of the publisher's. It is a test target and never
# installed.
set(update_key_dir "${CMAKE_BINARY_DIR}/update-test-key")
add_custom_command(
  OUTPUT "${update_key_dir}/publisher.asc"
  COMMAND ${CMAKE_COMMAND} -DDIR=${update_key_dir} -P "${CMAKE_CURRENT_SOURCE_DIR}/make_test_key.cmake"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/make_test_key.cmake"
  COMMENT "Making the update test key"
  VERBATIM)
tovik_publisher_key_source(update_test_key_source "${update_key_dir}/publisher.asc" OFF
                           update_test_key)

tovik_test(downloads_e2e_test
  SOURCES downloads_e2e_test.cpp shell_harness.cpp "${update_test_key_source}"
  LIBS tovik_app tovik_webkit_engine tovik_signing_fixture PkgConfig::HTTPLIB
  LABELS e2e)
target_include_directories(downloads_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(downloads_e2e_test PRIVATE
  TOVIK_UPDATE_KEY_HOME="${update_key_dir}/home")
