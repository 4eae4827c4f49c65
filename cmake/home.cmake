# The files that spell the game's home, made from packaging/home: the menu
# entry and the AppStream metadata, each named after the AppStream id.
# Included by CMakeLists.txt; run as a script it writes both into a folder,
# for scripts/check-docs to validate as they would be installed:
#   cmake -D OUT=FOLDER -D BINDIR=/usr/games -P cmake/home.cmake
set(KIRBALUSH_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# kirbalush_read_home() - sets KIRBALUSH_HOME_<key> for each key=value line
# of packaging/home.
function(kirbalush_read_home)
  file(STRINGS ${KIRBALUSH_SOURCE_ROOT}/packaging/home lines REGEX "^[a-z_]+=")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([a-z_]+)=(.*)$" matched "${line}")
    set(KIRBALUSH_HOME_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endforeach()
endfunction()

# kirbalush_configure_home_files(FOLDER BINDIR) - writes FOLDER/<id>.desktop,
# whose entry starts BINDIR/kirbalush, and FOLDER/<id>.metainfo.xml.
function(kirbalush_configure_home_files folder bindir)
  kirbalush_read_home()
  # The desktop entry's template spells the binary's folder as installed.
  set(CMAKE_INSTALL_FULL_BINDIR ${bindir})
  configure_file(${KIRBALUSH_SOURCE_ROOT}/data/kirbalush.desktop.in
    ${folder}/${KIRBALUSH_HOME_id}.desktop @ONLY)
  # The screenshot's size, as the metadata states it, from the PNG itself:
  # its width and height are the first fields of the IHDR chunk, big-endian,
  # 16 bytes into the file.
  file(READ ${KIRBALUSH_SOURCE_ROOT}/docs/screenshot.png header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 32 8 width)
  string(SUBSTRING "${header}" 40 8 height)
  math(EXPR KIRBALUSH_SCREENSHOT_WIDTH "0x${width}")
  math(EXPR KIRBALUSH_SCREENSHOT_HEIGHT "0x${height}")
  configure_file(${KIRBALUSH_SOURCE_ROOT}/data/kirbalush.metainfo.xml.in
    ${folder}/${KIRBALUSH_HOME_id}.metainfo.xml @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT OUT OR NOT BINDIR)
    message(FATAL_ERROR "usage: cmake -D OUT=FOLDER -D BINDIR=/usr/games -P cmake/home.cmake")
  endif()
  kirbalush_configure_home_files(${OUT} ${BINDIR})
endif()
