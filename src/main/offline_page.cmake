# The offline page of the main window.
add_library(tovik_offline_page STATIC offline_page.cpp)
target_link_libraries(tovik_offline_page PUBLIC tovik_window_shell_core tovik_js_literal)
tovik_warnings(tovik_offline_page)

tovik_test(offline_page_test
  SOURCES offline_page_test.cpp
  LIBS tovik_offline_page tovik_process)
