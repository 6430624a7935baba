# The sign-in commands and the sign-out watch with the real engine and dispatcher.
tovik_test(signin_e2e_test
  SOURCES signin_e2e_test.cpp signin_commands_e2e_test.cpp shell_harness.cpp
  LIBS tovik_app tovik_webkit_engine tovik_acl_data signin_testing PkgConfig::HTTPLIB
  LABELS e2e
  # The focus check moves the keyboard focus between windows of the shared display.
  SERIAL)
target_include_directories(signin_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
add_dependencies(signin_e2e_test signin_test_helper)

tovik_test(signin_startup_e2e_test
  SOURCES signin_startup_e2e_test.cpp
  LIBS signin_testing
  LABELS e2e
  SERIAL)
target_compile_definitions(signin_startup_e2e_test PRIVATE
  TOVIK_APP_TEST_BUILD="$<TARGET_FILE:tovik-terminal-signin-test>")
add_dependencies(signin_startup_e2e_test tovik-terminal-signin-test)

tovik_test(edition_main_window_e2e_test
  SOURCES edition_main_window_e2e_test.cpp shell_harness.cpp
  LIBS tovik_app tovik_webkit_engine tovik_acl_data signin_testing PkgConfig::HTTPLIB
  LABELS e2e)
target_include_directories(edition_main_window_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
