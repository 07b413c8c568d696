# Tests of the window's Qt-free logic (orvalo_shell): real files in a
# temporary folder, real threads and nice values.
if(TARGET test_shell)
  return()
endif()
find_package(GTest REQUIRED)
include(GoogleTest)
add_executable(test_shell
  ${CMAKE_CURRENT_LIST_DIR}/test_inifile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_priority.cpp)
target_link_libraries(test_shell PRIVATE orvalo_shell GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_shell WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300)
