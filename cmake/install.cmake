# Installing the program and packaging it for Debian: the program and the database command, the
# schema script the command reads, the desktop entry, the icon in the hicolor theme, the
# AppStream metainfo, the manual pages, and the changelog, copyright and clinic's guide. `cpack -G DEB` in a build folder makes the package from these rules.
include(GNUInstallDirs)

set(AGENDA_APP_ID br.clinica.agenda)
# The program has no web site yet: the metainfo names one, and a published screenshot, only
# when they are given here.
set(AGENDA_HOMEPAGE_URL "" CACHE STRING "The program's web page, named in the AppStream metainfo")
set(AGENDA_SCREENSHOT_URL "" CACHE STRING
    "Where packaging/screenshots/main-window.png is published, for the AppStream metainfo")
set(AGENDA_METAINFO_LINKS "")
if(AGENDA_HOMEPAGE_URL)
    string(APPEND AGENDA_METAINFO_LINKS "  <url type=\"homepage\">${AGENDA_HOMEPAGE_URL}</url>\n")
endif()
if(AGENDA_SCREENSHOT_URL)
    string(APPEND AGENDA_METAINFO_LINKS "  <screenshots>\n    <screenshot type=\"default\">\n"
           "      <caption>A janela principal, com os cadastros e a agenda</caption>\n"
           "      <image>${AGENDA_SCREENSHOT_URL}</image>\n    </screenshot>\n  </screenshots>\n")
endif()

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

# The manual pages and the changelog go in compressed, as Debian keeps them: gzip -9n stores
# no name or time, so the same text makes the same file.
set(AGENDA_DOC_BUILD "${CMAKE_BINARY_DIR}/packaging")
set(agenda_compressed "")
foreach(source man/agenda.1 man/agenda-admin.1 changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(OUTPUT "${AGENDA_DOC_BUILD}/${name}.gz"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${AGENDA_DOC_BUILD}"
        COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" "${CMAKE_SOURCE_DIR}/packaging/${source}"
                "${AGENDA_DOC_BUILD}/${name}.gz"
        DEPENDS "${CMAKE_SOURCE_DIR}/packaging/${source}" VERBATIM)
    list(APPEND agenda_compressed "${AGENDA_DOC_BUILD}/${name}.gz")
endforeach()
add_custom_target(agenda_docs ALL DEPENDS ${agenda_compressed})
install(FILES "${AGENDA_DOC_BUILD}/agenda.1.gz" "${AGENDA_DOC_BUILD}/agenda-admin.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A package made here is Debian-native (no revision): its changelog is changelog.gz.
install(FILES "${AGENDA_DOC_BUILD}/changelog.gz" packaging/copyright docs/GUIA.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME agenda)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Agenda")
set(CPACK_PACKAGE_CONTACT "Agenda <agenda@clinica.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "front desk of a medical clinic: registers and appointments (Firebird)")
set(CPACK_PACKAGE_DESCRIPTION
    "Registers of clients, employees and exams and appointments booked from a\n\
month calendar, over a Firebird database, embedded or shared through a server.\n\
Brazilian Portuguese interface. Includes agenda-admin, which creates, backs up,\n\
restores and checks the database.")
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
