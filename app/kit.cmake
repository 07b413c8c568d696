# The window's standalone parts (orvalo_appkit): the About and splash window
# TForm2, the tray balloons, the video compression dialog; and how the
# program installs on a Linux desktop. Included once from app/.
if(TARGET orvalo_appkit)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets DBus)

# The About window's texts. The defaults name this project and claim no
# one else's address: the web link opens the installed documentation, the
# mail link stays hidden until an address is set.
string(TIMESTAMP ORVALO_BUILD_YEAR "%Y" UTC)
set(ORVALO_ABOUT_MAKER_LINE "The Orvalo project, ${ORVALO_BUILD_YEAR}" CACHE STRING
    "About window: the maker's line (name and year)")
set(ORVALO_ABOUT_SLOGAN1 "Seen through an eye" CACHE STRING "About window: first slogan")
set(ORVALO_ABOUT_SLOGAN2 "tile by tile, in frequency" CACHE STRING "About window: second slogan")
set(ORVALO_ABOUT_WEB_TEXT "Read more about Orvalo: " CACHE STRING
    "About window: the words before the web address")
set(ORVALO_ABOUT_WEB_ADDRESS "file://${CMAKE_INSTALL_FULL_DOCDIR}/README.md" CACHE STRING
    "About window: the web link's address (default: the installed README)")
set(ORVALO_ABOUT_MAIL_TEXT "Write to us: " CACHE STRING "About window: the words before the mail address")
set(ORVALO_ABOUT_MAIL_ADDRESS "" CACHE STRING "About window: the mail address (empty: no mail link)")
# The desktop's name for the program: desktop entry, metainfo, icon and
# notifications. A distributor with a domain of their own sets it.
set(ORVALO_APP_ID "local.orvalo.Orvalo" CACHE STRING
    "Application id (reverse domain name) of the desktop entry, metainfo and icons")

set(ORVALO_APPKIT_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/appkit)
configure_file(${CMAKE_CURRENT_LIST_DIR}/AboutTexts.h.in ${ORVALO_APPKIT_GENERATED}/AboutTexts.h @ONLY)

add_library(orvalo_appkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Unit2.h ${CMAKE_CURRENT_LIST_DIR}/Unit2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SplashPicture.h ${CMAKE_CURRENT_LIST_DIR}/SplashPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Balloons.h ${CMAKE_CURRENT_LIST_DIR}/Balloons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompressDialog.h ${CMAKE_CURRENT_LIST_DIR}/CompressDialog.cpp)
set_target_properties(orvalo_appkit PROPERTIES AUTOMOC ON)
target_include_directories(orvalo_appkit
  PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/video
  PRIVATE ${ORVALO_APPKIT_GENERATED})
target_compile_definitions(orvalo_appkit PUBLIC ORVALO_APP_ID="${ORVALO_APP_ID}")
target_link_libraries(orvalo_appkit PUBLIC orvalo_options Qt6::Widgets Qt6::DBus)
if(ORVALO_PCH)
  # The Qt headers most of the window's files include; the window's other
  # targets reuse this one (ORVALO_PCH in the top-level CMakeLists.txt).
  target_precompile_headers(orvalo_appkit PRIVATE
    <QApplication> <QDialog> <QImage> <QLabel> <QMainWindow> <QMenu> <QMessageBox> <QPainter>
    <QPixmap> <QPushButton> <QScreen> <QString> <QSystemTrayIcon> <QTimer> <QWidget>)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
