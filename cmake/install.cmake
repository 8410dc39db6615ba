# Installing the program and packaging it for Debian: the program and the database command, the
# schema script the command reads, the desktop entry, the icon in the hicolor theme and the
# AppStream metainfo. `cpack -G DEB` in a build folder makes the package from these rules.
include(GNUInstallDirs)

set(AGENDA_APP_ID br.clinica.agenda)
set(AGENDA_HOMEPAGE_URL "https://agenda.clinica.example" CACHE STRING
    "The program's web page, named in the AppStream metainfo")
set(AGENDA_SCREENSHOT_URL "${AGENDA_HOMEPAGE_URL}/screenshots/main-window.png" CACHE STRING
    "Where packaging/screenshots/main-window.png is published, for the AppStream metainfo")

install(TARGETS agenda agenda-admin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# agenda-admin looks for the script at ../share/agenda beside itself.
install(FILES src/data/schema/agenda.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/agenda)

install(FILES packaging/${AGENDA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(packaging/${AGENDA_APP_ID}.metainfo.xml.in
               "${CMAKE_BINARY_DIR}/${AGENDA_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/${AGENDA_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES packaging/icons/${AGENDA_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The PNGs are rendered from the SVG (rsvg-convert -w N -h N) and kept beside it.
foreach(size 48 128 256)
    install(FILES packaging/icons/${AGENDA_APP_ID}-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${AGENDA_APP_ID}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME agenda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Agenda")
set(CPACK_PACKAGE_CONTACT "Agenda <agenda@clinica.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "front desk of a medical clinic: registers and appointments (Firebird)")
set(CPACK_PACKAGE_DESCRIPTION
    "Registers of clients, employees and exams and appointments booked from a month calendar,\n\
over a Firebird database, embedded or shared through a server. Brazilian Portuguese interface.\n\
Includes agenda-admin, which creates, backs up, restores and checks the database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The client library and the embedded engine are loaded at run time, so no linker dependency
# names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6, libqt6printsupport6, libqt6gui6, libqt6core6, qt6-qpa-plugins, qt6-translations-l10n, libfbclient2, firebird3.0-server-core, libc6, libstdc++6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_STRIP_FILES ON)
include(CPack)
