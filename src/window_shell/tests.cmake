tovik_test(window_shell_test
  SOURCES invoke_key_test.cpp asset_resolver_test.cpp page_call_test.cpp admission_test.cpp
          function_arguments_test.cpp
  LIBS tovik_window_shell_core tovik_acl_data)
