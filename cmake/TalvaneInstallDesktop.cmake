# Run by cmake --install (see TalvaneInstall.cmake, which sets the TALVANE_*
# folders): the command-line link to the program and the desktop entry.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# A relative link, so the installed tree can be moved or packaged.
set(link "${root}/${TALVANE_BINDIR}/talvane")
file(MAKE_DIRECTORY "${root}/${TALVANE_BINDIR}")
file(REMOVE "${link}")
file(RELATIVE_PATH target "${CMAKE_INSTALL_PREFIX}/${TALVANE_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${TALVANE_PROGRAM_DIR}/talvane")
file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
message(STATUS "Installing: ${link} -> ${target}")

# The entry names the program by its installed path, in double quotes: the
# characters the format reserves there (" ` $ \) take a backslash, and every
# backslash is then written twice, as the format's string values want.
set(path "${CMAKE_INSTALL_PREFIX}/${TALVANE_BINDIR}/talvane")
string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" path "${path}")
string(REPLACE "\\" "\\\\" TALVANE_INSTALLED_EXECUTABLE "${path}")
set(entry "${root}/${TALVANE_DATADIR}/applications/talvane.desktop")
configure_file("${TALVANE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
