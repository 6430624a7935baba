# JavaScript string literals for the page scripts the shell core writes.
add_library(tovik_js_literal STATIC js_literal.cpp)
target_include_directories(tovik_js_literal PUBLIC "${CMAKE_SOURCE_DIR}/src")
tovik_warnings(tovik_js_literal)

add_library(tovik_app STATIC
  boot_language.cpp
  command_args.cpp
  command_table.cpp
  dispatcher.cpp
  manifest_thread.cpp
  page_state.cpp
  session_ending.cpp
  setup_hook.cpp
  splash_watchdog.cpp
  startup.cpp)
target_include_directories(tovik_app PUBLIC "${CMAKE_SOURCE_DIR}/src" "${TOVIK_GENERATED_DIR}")
target_link_libraries(tovik_app PUBLIC tovik_manifest tovik_window_shell_core tovik_runtime
                                       tovik_registry tovik_locale tovik_file_manager
                                       tovik_system_monitor tovik_remote tovik_speech
                                       tovik_window_commands tovik_offline_page tovik_js_literal
                                       tovik_terminal tovik_signin
                                       tovik_page_scripts tovik_downloads tovik_dolmek)
# The sign-in's commands and sign-out watch live with the sign-in and are part of the shell core.
target_sources(tovik_app PRIVATE "${CMAKE_SOURCE_DIR}/src/signin/signin_commands.cpp"
                                 "${CMAKE_SOURCE_DIR}/src/signin/signout_watch.cpp")
tovik_warnings(tovik_app)

tovik_test(tovik_app_test
  SOURCES dispatcher_test.cpp command_args_test.cpp startup_test.cpp splash_watchdog_test.cpp
          remote_desktop_dispatch_test.cpp
  LIBS tovik_app)
# The remote-desktop commands elevate the helper that the build puts beside this test.
add_dependencies(tovik_app_test tovik-remote-desktop-helper)

if(COMMAND tovik_fuzzer)
  tovik_fuzzer(command_args_fuzz SOURCES command_args_fuzz.cpp LIBS tovik_app
               CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/command_args_fuzz_corpus)
endif()
