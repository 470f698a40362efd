# The setup window's images: SVG sources in images/ rendered to PNG by rsvg-convert, embedded as byte arrays
# (kestrom_app_images), and the program's desktop entry and icons for "cmake --install".
#
#   images/icon.svg --rsvg-convert--> icon_32.png --embed_pack.cmake--> icon_32_png.cpp --+
#   images/bg.svg   ------------->    bg.png      ------------------->  bg_png.cpp      --+--> kestrom_app_images
#   images/logo.svg ------------->    logo_48.png, logo_96.png  ------>  ..._png.cpp     --+
include(GNUInstallDirs)

find_program(KESTROM_RSVG_CONVERT rsvg-convert REQUIRED)

set(_kestrom_images_source ${CMAKE_CURRENT_SOURCE_DIR}/images)
set(_kestrom_images_binary ${CMAKE_CURRENT_BINARY_DIR}/images)
file(MAKE_DIRECTORY ${_kestrom_images_binary})

# _kestrom_render_png(<svg> <png> <width> <height>): renders images/<svg> to <png> in the build tree at exactly
# <width> x <height> pixels.
function(_kestrom_render_png svg png width height)
  add_custom_command(OUTPUT ${_kestrom_images_binary}/${png}
    COMMAND ${KESTROM_RSVG_CONVERT} -w ${width} -h ${height} -o ${_kestrom_images_binary}/${png}
            ${_kestrom_images_source}/${svg}
    DEPENDS ${_kestrom_images_source}/${svg}
    COMMENT "Rendering ${svg} at ${width} x ${height}"
    VERBATIM)
endfunction()

# The embedded images: SVG, PNG, size, and the symbol the generated source defines (setup_images.cpp declares
# kestrom::internal::<symbol>Bytes and <symbol>Size).
set(_kestrom_embedded_images
  "icon.svg|icon_32.png|32|32|kIconPng"
  "bg.svg|bg.png|624|410|kBackgroundPng"
  "logo.svg|logo_48.png|48|48|kLogoPng"
  "logo.svg|logo_96.png|96|96|kLogoX2Png")
set(_kestrom_image_sources)
foreach(entry IN LISTS _kestrom_embedded_images)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 _svg)
  list(GET fields 1 _png)
  list(GET fields 2 _width)
  list(GET fields 3 _height)
  list(GET fields 4 _symbol)
  string(REPLACE ".png" "_png.cpp" _cpp ${_png})
  _kestrom_render_png(${_svg} ${_png} ${_width} ${_height})
  add_custom_command(OUTPUT ${_kestrom_images_binary}/${_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_kestrom_images_binary}/${_png} -DOUTPUT=${_kestrom_images_binary}/${_cpp}
            -DSYMBOL=${_symbol} -P ${PROJECT_SOURCE_DIR}/src/lang/packs/embed_pack.cmake
    DEPENDS ${_kestrom_images_binary}/${_png} ${PROJECT_SOURCE_DIR}/src/lang/packs/embed_pack.cmake
    VERBATIM)
  list(APPEND _kestrom_image_sources ${_kestrom_images_binary}/${_cpp})
endforeach()

add_library(kestrom_app_images STATIC setup_images.cpp ${_kestrom_image_sources})
target_include_directories(kestrom_app_images PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kestrom_app_images PUBLIC kestrom_ui PRIVATE kestrom_project_options)

# The program's icon for desktops and menus: the SVG itself, and renderings at the usual fixed sizes. The 48 and
# 128 pixel ones are built only for installation, with "all".
_kestrom_render_png(icon.svg icon_48.png 48 48)
_kestrom_render_png(icon.svg icon_128.png 128 128)
add_custom_target(kestrom_app_icons ALL
  DEPENDS ${_kestrom_images_binary}/icon_32.png ${_kestrom_images_binary}/icon_48.png
          ${_kestrom_images_binary}/icon_128.png)

set(_kestrom_icons_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${_kestrom_images_source}/icon.svg DESTINATION ${_kestrom_icons_dir}/scalable/apps RENAME kestrom.svg)
foreach(_size 32 48 128)
  install(FILES ${_kestrom_images_binary}/icon_${_size}.png DESTINATION ${_kestrom_icons_dir}/${_size}x${_size}/apps
          RENAME kestrom.png)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/kestrom.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
