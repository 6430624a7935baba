# The asset table: the files listed in manifest/assets.json, packed by tools/assets.
set(asset_list "${CMAKE_SOURCE_DIR}/manifest/assets.json")
set(asset_npm_dir "${CMAKE_SOURCE_DIR}/node_modules")
set(asset_web_dir "${TOVIK_GENERATED_DIR}/web")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${asset_list}")

# The page script is joined from its modules in web/src by tools/web. Its list reconfigures when
# it changes, so that a module added to it is a dependency at once and editing any module rebuilds
# the table.
include("${CMAKE_SOURCE_DIR}/tools/web/page_modules.cmake")
set(page_script "${asset_web_dir}/app.js")
set(page_script_list "${CMAKE_SOURCE_DIR}/web/src/app_modules.txt")
set(page_script_join "${CMAKE_SOURCE_DIR}/tools/web/join_page_script.cmake")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${page_script_list}")
tovik_page_modules("${page_script_list}" page_script_modules)
add_custom_command(
  OUTPUT "${page_script}"
  COMMAND ${CMAKE_COMMAND} "-DLIST=${page_script_list}" "-DOUTPUT=${page_script}"
          -P "${page_script_join}"
  DEPENDS "${page_script_list}" ${page_script_modules} "${page_script_join}"
          "${CMAKE_SOURCE_DIR}/tools/web/page_modules.cmake"
          "${CMAKE_SOURCE_DIR}/cmake/write_if_changed.cmake"
  COMMENT "Joining the page script from web/src"
  VERBATIM)

# Resolve the sources here too, so that the packer reruns when any of them changes, and so that a
# missing front-end file stops the configure step with its name.
file(READ "${asset_list}" asset_list_text)
string(JSON asset_count LENGTH "${asset_list_text}" assets)
math(EXPR asset_last "${asset_count} - 1")
set(asset_sources "")
foreach(i RANGE ${asset_last})
  string(JSON source GET "${asset_list_text}" assets ${i} source)
  if(source MATCHES "^@icons/(.*)$")
    list(APPEND asset_sources "${TOVIK_GENERATED_DIR}/icons/${CMAKE_MATCH_1}")
  elseif(source MATCHES "^@npm/(.*)$")
    set(path "${asset_npm_dir}/${CMAKE_MATCH_1}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "asset ${source} is missing: run scripts/setup.sh (npm ci) first")
    endif()
    list(APPEND asset_sources "${path}")
  elseif(source MATCHES "^@web/(.*)$")
    set(path "${asset_web_dir}/${CMAKE_MATCH_1}")
    if(NOT path STREQUAL page_script)
      message(FATAL_ERROR "asset ${source}: the build joins no such file (only @web/app.js)")
    endif()
    list(APPEND asset_sources "${path}")
  else()
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${source}")
      message(FATAL_ERROR "asset ${source} is missing")
    endif()
    list(APPEND asset_sources "${CMAKE_SOURCE_DIR}/${source}")
  endif()
endforeach()
list(REMOVE_DUPLICATES asset_sources)

set(asset_output "${TOVIK_GENERATED_DIR}/assets/asset_data.cpp")
add_custom_command(
  OUTPUT "${asset_output}"
  COMMAND tovik_gen_assets --list "${asset_list}" --source-dir "${CMAKE_SOURCE_DIR}"
          --npm-dir "${asset_npm_dir}" --icons-dir "${TOVIK_GENERATED_DIR}/icons"
          --web-dir "${asset_web_dir}" --out "${asset_output}"
  DEPENDS tovik_gen_assets "${asset_list}" ${asset_sources}
  COMMENT "Packing the front end into the asset table"
  VERBATIM)
add_custom_target(tovik_asset_data DEPENDS "${asset_output}")
if(TARGET tovik_icons)
  add_dependencies(tovik_asset_data tovik_icons)
endif()

add_library(tovik_assets STATIC asset_table.cpp "${asset_output}")
target_include_directories(tovik_assets PUBLIC "${CMAKE_SOURCE_DIR}/src")
target_link_libraries(tovik_assets PUBLIC tovik_common PkgConfig::BROTLIDEC)
tovik_warnings(tovik_assets)
# The bodies are long string literals by design.
set_source_files_properties("${asset_output}" PROPERTIES COMPILE_OPTIONS "-Wno-overlength-strings")
