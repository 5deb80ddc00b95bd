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
# characters the format reserves there (" ` $ \) take a backslash, every
# backslash is then written twice, as the format's string values want, and a
# % is written %% (a lone one starts a field code such as %f). Desktops built
# on GLib look for the program under the first word as written, %% and all,
# before they run it, and list nothing when it is not there: a path with a %
# is started through env, found on the PATH and given the path with its %%
# made %.
set(path "${CMAKE_INSTALL_PREFIX}/${TALVANE_BINDIR}/talvane")
string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" quoted "${path}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(TALVANE_EXEC_COMMAND "\"${quoted}\"")
if(path MATCHES "%")
    set(TALVANE_EXEC_COMMAND "env ${TALVANE_EXEC_COMMAND}")
endif()
set(entry "${root}/${TALVANE_DATADIR}/applications/talvane.desktop")
configure_file("${TALVANE_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
message(STATUS "Installing: ${entry}")
