# The terminal end to end: pages under Xvfb driving real shells through the session table.
tovik_test(terminal_e2e_test
  SOURCES terminal_e2e_test.cpp terminal_harness.cpp shell_harness.cpp
  LIBS tovik_terminal tovik_webkit_engine tovik_acl_data
  LABELS e2e)
target_include_directories(terminal_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
# The same through the real dispatcher and command table.
tovik_test(terminal_pages_e2e_test
  SOURCES terminal_pages_e2e_test.cpp shell_harness.cpp
  LIBS tovik_app tovik_webkit_engine PkgConfig::HTTPLIB
  LABELS e2e)
target_include_directories(terminal_pages_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
