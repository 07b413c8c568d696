# The window's tests, when the window is built.
if(TARGET orvalo_window)
  add_subdirectory(app)
endif()
