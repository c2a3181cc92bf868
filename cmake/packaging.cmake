# Install layout and the Debian package: the executable in bin/, the data in share/arena/
# (found from the executable, so an installed game needs no --data), a desktop entry and an icon.
include(GNUInstallDirs)

install(TARGETS arena RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/arena)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/arena.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/arena.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME arena)
set(CPACK_PACKAGE_VENDOR "Arena developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Co-operative 3D arena shooter for the local network")
set(CPACK_PACKAGE_CONTACT "Arena developers <arena@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The shared libraries it links, found by dpkg-shlibdeps; the font and the libraries bound on
# first call are loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_property(ARENA_LAZY_PACKAGES GLOBAL PROPERTY ARENA_LAZY_PACKAGES)
list(PREPEND ARENA_LAZY_PACKAGES fonts-wqy-microhei)
list(JOIN ARENA_LAZY_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)
