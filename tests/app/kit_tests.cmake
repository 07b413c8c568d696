# Tests of orvalo_appkit (QtTest on real widgets under the offscreen
# platform; balloons against a real notification service on a private
# session bus) and of the install tree.
if(TARGET test_unit2)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)

function(orvalo_kit_test name)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE orvalo_appkit Qt6::Test)
endfunction()

orvalo_kit_test(test_unit2)
add_test(NAME test_unit2 COMMAND test_unit2)
orvalo_kit_test(test_compressdialog)
add_test(NAME test_compressdialog COMMAND test_compressdialog)
set_tests_properties(test_unit2 test_compressdialog PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
# Once more on a real X server, where windows take an opacity: the fades'
# steps.
add_test(NAME test_unit2_x11 COMMAND xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:test_unit2>)
set_tests_properties(test_unit2_x11 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 300)

# Balloons: on a private session bus with dunst as the notification
# service, dunst on a private X server.
orvalo_kit_test(test_balloons)
add_test(NAME test_balloons
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/run_with_dunst.sh $<TARGET_FILE:test_balloons>)
set_tests_properties(test_balloons PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 SKIP_RETURN_CODE 77)

# The install tree: installs this build into a temporary prefix and checks
# the files, the desktop entry, the metainfo file and the manual page.
add_test(NAME test_install
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/test_install.sh ${CMAKE_BINARY_DIR} ${ORVALO_APP_ID})
add_test(NAME test_install_masks
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/test_install.sh ${CMAKE_BINARY_DIR} ${ORVALO_APP_ID} --run)
set_tests_properties(test_install test_install_masks PROPERTIES TIMEOUT 300)

# The Debian package, where dpkg is: scripts/package.sh makes it from a
# Release build of its own (in package/ of this build folder), and the
# test unpacks it and runs its orvalo-cli against this build's.
find_program(ORVALO_DPKG_DEB dpkg-deb)
if(ORVALO_DPKG_DEB)
  add_test(NAME test_package
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/test_package.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${ORVALO_APP_ID})
  set_tests_properties(test_package PROPERTIES TIMEOUT 1800 PROCESSORS 2)
endif()

# Screenshots of the splash over the window and of the About box, for the
# documentation: run by hand (scripts/screenshots.sh), not by ctest.
add_executable(orvalo_screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots.cpp)
target_link_libraries(orvalo_screenshots PRIVATE orvalo_appkit)
if(TARGET orvalo_window)
  target_link_libraries(orvalo_screenshots PRIVATE orvalo_window)
  target_compile_definitions(orvalo_screenshots PRIVATE ORVALO_HAVE_WINDOW=1)
endif()
