# Failed loads: the error table of the WebKitGTK engine, and the shell's hooks for them.
target_sources(tovik_webkit_engine PRIVATE load_error_table.cpp)

tovik_test(window_shell_load_failed_test
  SOURCES load_error_table_test.cpp shell_load_failed_test.cpp
  LIBS tovik_webkit_engine)
