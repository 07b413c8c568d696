# The window's logic that needs no Qt: the settings file and the process
# priority. Built whether or not Qt is present, so its tests always run;
# included from the top level and from app/, hence the guard.
if(TARGET orvalo_shell)
  return()
endif()
add_library(orvalo_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Priority.cpp)
target_include_directories(orvalo_shell PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvalo_shell PUBLIC orvalo_options PRIVATE orvalo_jobs)
