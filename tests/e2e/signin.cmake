# The sign-out watch with the real engine.
tovik_test(signin_e2e_test
  SOURCES signin_e2e_test.cpp shell_harness.cpp
  LIBS tovik_app tovik_webkit_engine tovik_acl_data tovik_process PkgConfig::HTTPLIB
  LABELS e2e)
target_include_directories(signin_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
target_compile_definitions(signin_e2e_test PRIVATE SIGNIN_TEST_HELPER="$<TARGET_FILE:signin_test_helper>")
add_dependencies(signin_e2e_test signin_test_helper)
