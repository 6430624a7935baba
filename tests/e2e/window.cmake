# The window commands and the offline page with the real engine.
tovik_test(window_e2e_test
  SOURCES window_e2e_test.cpp shell_harness.cpp
  LIBS tovik_window_commands tovik_offline_page tovik_webkit_engine tovik_acl_data
       PkgConfig::HTTPLIB
  LABELS e2e)
target_include_directories(window_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")

tovik_test(load_failure_e2e_test
  SOURCES load_failure_e2e_test.cpp shell_harness.cpp
  LIBS tovik_webkit_engine tovik_acl_data
  LABELS e2e)
target_include_directories(load_failure_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
