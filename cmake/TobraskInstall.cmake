# Installation as a desktop application and the Debian package.
#
#   <prefix>/lib/tobrask/            the application directory: tobrask, bin/, resource/
#   <prefix>/bin/tobrask             a link to it (the program finds its directory through /proc/self/exe)
#   <prefix>/share/applications/     tobrask.desktop
#   <prefix>/share/icons/hicolor/    the icon
set(TOBRASK_INSTALL_DIR "lib/tobrask")

install(TARGETS tobrask RUNTIME DESTINATION "${TOBRASK_INSTALL_DIR}")
install(TARGETS mongod_launcher RUNTIME DESTINATION "${TOBRASK_INSTALL_DIR}/bin")
if(FERRETDB_BINARY AND EXISTS "${FERRETDB_BINARY}")
    install(PROGRAMS "${FERRETDB_BINARY}" DESTINATION "${TOBRASK_INSTALL_DIR}/bin" RENAME ferretdb)
endif()
install(DIRECTORY "${TOBRASK_APP_DIR}/resource" DESTINATION "${TOBRASK_INSTALL_DIR}")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/tobrask.desktop" DESTINATION share/applications)
install(FILES "${TOBRASK_APP_DIR}/resource/img/logo-trans-no-font.png"
        DESTINATION share/icons/hicolor/512x512/apps RENAME tobrask.png)
# The browser driver is the system's ChromeDriver; the launcher link is relative so the tree can move.
install(CODE [[
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/bin")
    file(CREATE_LINK /usr/bin/chromedriver "${root}/lib/tobrask/bin/chromedriver" SYMBOLIC)
    file(CREATE_LINK ../lib/tobrask/tobrask "${root}/bin/tobrask" SYMBOLIC)
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tobrask)
set(CPACK_PACKAGE_VENDOR "Tobrask")
set(CPACK_PACKAGE_CONTACT "Tobrask developers <dev@tobrask.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Private, searchable copy of a planet's topics, exported as documents")
set(CPACK_PACKAGE_DESCRIPTION "Tobrask drives Chromium to read a planet's timeline after a manual login, keeps every \
topic in a private local database with its pictures and attachments, and offers search and export to \
Markdown, DOCX and PDF.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run-time needs that no linked library names: the browser, its driver, fonts, picture formats.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "chromium, chromium-driver, fonts-arphic-uming, fonts-wqy-microhei, fonts-noto-color-emoji, qt6-image-formats-plugins, tzdata, ca-certificates, xdg-utils")
include(CPack)
