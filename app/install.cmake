# Installing on a Linux desktop: the desktop entry, the AppStream metainfo
# file, the icon in the hicolor theme, the manual page of orvalo-cli and
# the README. (The programs, the eye masks and the sample picture are
# installed by their own folders.) Included by app/CMakeLists.txt.
set(ORVALO_LICENSE "LicenseRef-proprietary" CACHE STRING "SPDX license expression of the metainfo file")
set(ORVALO_DEVELOPER "The Orvalo project" CACHE STRING "Developer name in the metainfo file")
string(TIMESTAMP ORVALO_RELEASE_DATE "%Y-%m-%d" UTC)

set(ORVALO_DESKTOP_DIR ${CMAKE_CURRENT_BINARY_DIR}/desktop)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvalo.desktop.in ${ORVALO_DESKTOP_DIR}/${ORVALO_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvalo.metainfo.xml.in
               ${ORVALO_DESKTOP_DIR}/${ORVALO_APP_ID}.metainfo.xml @ONLY)

# The icon: rendered from the window's own icon code at build time.
add_executable(orvalo_make_icons ${CMAKE_CURRENT_LIST_DIR}/make_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/Icons.cpp)
target_include_directories(orvalo_make_icons PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvalo_make_icons PRIVATE orvalo_options Qt6::Gui)
set_target_properties(orvalo_make_icons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(ORVALO_ICON_SIZES 16 24 32 48 64 128 256)
set(ORVALO_ICON_FILES)
foreach(size IN LISTS ORVALO_ICON_SIZES)
  list(APPEND ORVALO_ICON_FILES ${ORVALO_DESKTOP_DIR}/icons/${size}x${size}/apps/${ORVALO_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${ORVALO_ICON_FILES}
  COMMAND orvalo_make_icons ${ORVALO_DESKTOP_DIR}/icons ${ORVALO_APP_ID}
  DEPENDS orvalo_make_icons
  COMMENT "Drawing the program's icons")

# The manual pages, gzip-compressed as man finds them: orvalo-cli's from
# its own --help text, the window's from a short page of its own.
set(ORVALO_MAN_PAGE ${ORVALO_DESKTOP_DIR}/orvalo-cli.1)
add_custom_command(
  OUTPUT ${ORVALO_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -DCLI=$<TARGET_FILE:orvalo-cli> -DOUT=${ORVALO_MAN_PAGE}
          -DDATADIR=${CMAKE_INSTALL_FULL_DATADIR}/orvalo -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
  COMMAND gzip -9nf ${ORVALO_MAN_PAGE}
  DEPENDS orvalo-cli ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
  COMMENT "Writing the manual page of orvalo-cli")
set(ORVALO_WINDOW_MAN_PAGE ${ORVALO_DESKTOP_DIR}/orvalo.1)
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvalo.1.in ${ORVALO_WINDOW_MAN_PAGE} @ONLY)
add_custom_command(
  OUTPUT ${ORVALO_WINDOW_MAN_PAGE}.gz
  COMMAND gzip -9nkf ${ORVALO_WINDOW_MAN_PAGE}
  DEPENDS ${ORVALO_WINDOW_MAN_PAGE})

add_custom_target(orvalo_desktop_files ALL DEPENDS ${ORVALO_ICON_FILES} ${ORVALO_MAN_PAGE}.gz
                                                   ${ORVALO_WINDOW_MAN_PAGE}.gz)

install(FILES ${ORVALO_DESKTOP_DIR}/${ORVALO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ORVALO_DESKTOP_DIR}/${ORVALO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ORVALO_DESKTOP_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${ORVALO_MAN_PAGE}.gz ${ORVALO_WINDOW_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
