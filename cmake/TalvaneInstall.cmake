# cmake --install build --prefix DIR
#
# Linux and other Unix desktops:
#   DIR/lib/talvane/talvane             the instrument, with its manual beside it
#   DIR/lib/talvane/Documents/          (DOCS opens the folder beside the executable)
#   DIR/bin/talvane                     a link to it, for the command line
#   DIR/bin/talvane-bank, -render, -snapshot
#   DIR/share/applications/talvane.desktop, DIR/share/icons/hicolor/256x256/apps/talvane.png
# Windows: everything in DIR, the manual in DIR/Documents.
include(GNUInstallDirs)

set(talvane_tools talvane-bank talvane-render talvane-snapshot)

if(WIN32)
    install(TARGETS talvane ${talvane_tools} RUNTIME DESTINATION .)
    install(DIRECTORY ${TALVANE_DOCUMENTS_DIR}/ DESTINATION Documents)
else()
    set(talvane_program_dir ${CMAKE_INSTALL_LIBDIR}/talvane)
    install(TARGETS talvane RUNTIME DESTINATION ${talvane_program_dir})
    install(DIRECTORY ${TALVANE_DOCUMENTS_DIR}/ DESTINATION ${talvane_program_dir}/Documents)
    install(TARGETS ${talvane_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # The link to the program and the desktop entry are made at install time,
    # when the prefix (and DESTDIR) are known.
    install(CODE "
        set(TALVANE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
        set(TALVANE_PROGRAM_DIR \"${talvane_program_dir}\")
        set(TALVANE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
        set(TALVANE_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/desktop/talvane.desktop.in\")")
    install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/TalvaneInstallDesktop.cmake)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/talvane_icon.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME talvane.png)
endif()
