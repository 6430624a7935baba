# The window commands: tovik_window_ctl, tovik_open_window and tovik_open_app_window.
add_library(tovik_window_commands STATIC
  executable_path.cpp
  window_commands.cpp
  window_rules.cpp
)
target_link_libraries(tovik_window_commands PUBLIC tovik_window_shell_core tovik_js_literal tovik_runtime
                                                   tovik_process tovik_url)
tovik_warnings(tovik_window_commands)

tovik_test(window_commands_test
  SOURCES window_rules_test.cpp window_commands_test.cpp
  LIBS tovik_window_commands)
