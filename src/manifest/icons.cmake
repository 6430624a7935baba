# The application icon in every form the build ships: icon.ico, favicon.ico and the PNGs (the asset
# table packs icon.png, favicon.ico and tovik-logo-180.png from TOVIK_ICONS_DIR), the hicolor theme
# icons, the .desktop launcher and the compiled-in 16 px window icon.
set(TOVIK_ICONS_DIR "${TOVIK_GENERATED_DIR}/icons" CACHE INTERNAL "")
# The configured edition's: its identifier names some of the outputs (product.cmake checked it).
set(tovik_product_id "${TOVIK_PRODUCT_ID}")

set(tovik_icon_outputs
  "${TOVIK_ICONS_DIR}/icon.ico"
  "${TOVIK_ICONS_DIR}/favicon.ico"
  "${TOVIK_ICONS_DIR}/icon.png"
  "${TOVIK_ICONS_DIR}/32x32.png"
  "${TOVIK_ICONS_DIR}/128x128.png"
  "${TOVIK_ICONS_DIR}/128x128@2x.png"
  "${TOVIK_ICONS_DIR}/tovik-logo-180.png"
  "${TOVIK_ICONS_DIR}/${tovik_product_id}.desktop"
  "${TOVIK_ICONS_DIR}/default_window_icon.cpp"
)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND tovik_icon_outputs "${TOVIK_ICONS_DIR}/hicolor/${size}x${size}/apps/${tovik_product_id}.png")
endforeach()

add_custom_command(
  OUTPUT ${tovik_icon_outputs}
  COMMAND tovik_gen_icons --product "${TOVIK_PRODUCT_JSON}" --out "${TOVIK_ICONS_DIR}"
          --exec "${TOVIK_EXECUTABLE_NAME}"
  DEPENDS tovik_gen_icons "${TOVIK_PRODUCT_JSON}"
  COMMENT "Drawing the application icons"
  VERBATIM
)
add_custom_target(tovik_icons DEPENDS ${tovik_icon_outputs})

# The launcher and the theme icons it names, where the desktop looks for them.
include(GNUInstallDirs)
install(FILES "${TOVIK_ICONS_DIR}/${tovik_product_id}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${TOVIK_ICONS_DIR}/hicolor/${size}x${size}/apps/${tovik_product_id}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()

add_library(tovik_window_icon STATIC "${TOVIK_ICONS_DIR}/default_window_icon.cpp")
target_include_directories(tovik_window_icon PUBLIC "${CMAKE_SOURCE_DIR}/src")
add_dependencies(tovik_window_icon tovik_icons)

tovik_test(window_icon_test SOURCES window_icon_test.cpp LIBS tovik_window_icon)
target_compile_definitions(window_icon_test PRIVATE
  TOVIK_ICON_ICO_PATH="${TOVIK_ICONS_DIR}/icon.ico")
add_dependencies(window_icon_test tovik_icons)
