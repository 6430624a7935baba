# cmake -DLIST=web/src/app_modules.txt -DOUTPUT=app.js -P join_page_script.cmake
# Joins a page script's modules end to end with not a byte added: the page loads one classic
# script, and what runs is each module's text as it stands, line for line. Written only when its
# content changed, so that an unchanged script does not repack the asset table.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/page_modules.cmake")
tovik_page_modules("${LIST}" modules)
set(content "")
foreach(module IN LISTS modules)
  file(READ "${module}" text)
  # A module without its last line end would run on into the next module's first line.
  if(NOT text MATCHES "\n$")
    message(FATAL_ERROR "${module} does not end with a line end")
  endif()
  string(APPEND content "${text}")
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/write_if_changed.cmake")
tovik_write_if_changed("${OUTPUT}" "${content}")
