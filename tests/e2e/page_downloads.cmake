# Downloads that pages start in the real engine, under the application's own policy.
tovik_test(page_downloads_e2e_test
  SOURCES page_downloads_e2e_test.cpp shell_harness.cpp
  LIBS tovik_app tovik_webkit_engine PkgConfig::HTTPLIB
  LABELS e2e)
target_include_directories(page_downloads_e2e_test PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}")
