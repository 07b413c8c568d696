# The Debian package (scripts/package.sh): CPack's DEB generator packs the
# tree that `cmake --install` makes, so the package holds exactly what an
# install does. The dependencies are read off the binaries by
# dpkg-shlibdeps; only the Qt platform plugins are named by hand, since the
# window loads them at run time and no binary links them.
set(ORVALO_PACKAGE_MAINTAINER "The Orvalo project <orvalo@example.org>" CACHE STRING
    "Maintainer field of the Debian package (name <address>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orvalo project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "give pictures and videos a stylised look through an eye mask")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvalo cuts every image of a picture or a video into square tiles, takes
each tile into the frequency domain, filters it against one of twelve eye
masks and brings it back; overlapping tiles are averaged into the result.
Pictures are read and written as BMP or JPEG files; a video becomes an AVI
file.

The package holds the window (orvalo) and the command-line tool (orvalo-cli).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVALO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The copyright file and a changelog, which every Debian package carries in
# its documentation folder; the changelog gzip-compressed, in Debian's form.
string(TIMESTAMP ORVALO_PACKAGE_YEAR "%Y" UTC)
string(TIMESTAMP ORVALO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ORVALO_PACKAGE_FILES ${CMAKE_CURRENT_BINARY_DIR}/package)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${ORVALO_PACKAGE_FILES}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${ORVALO_PACKAGE_FILES}/changelog @ONLY)
add_custom_command(
  OUTPUT ${ORVALO_PACKAGE_FILES}/changelog.gz
  COMMAND gzip -9nkf ${ORVALO_PACKAGE_FILES}/changelog
  DEPENDS ${ORVALO_PACKAGE_FILES}/changelog)
add_custom_target(orvalo_package_files ALL DEPENDS ${ORVALO_PACKAGE_FILES}/changelog.gz)
install(FILES ${ORVALO_PACKAGE_FILES}/copyright ${ORVALO_PACKAGE_FILES}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(CPack)
