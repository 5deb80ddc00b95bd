# The Windows x64 build made on Linux with mingw-w64 (cmake/mingw-w64-x86_64.cmake):
# what the Linux build takes from the system comes from elsewhere here.
#
# - libpng and libjpeg: static mingw builds in TALVANE_WINDOWS_DEPS_PREFIX,
#   made by scripts/build-windows-deps.sh; zlib from Debian's mingw zlib.
# - GoogleTest: compiled from Debian's googletest sources with the same compiler.
# - The resource compiler, for the program's icon and version resource.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
    return()
endif()

enable_language(RC)

set(TALVANE_WINDOWS_DEPS_PREFIX ${CMAKE_BINARY_DIR}/deps/prefix
    CACHE PATH "Where scripts/build-windows-deps.sh installed libpng and libjpeg")
foreach(required IN ITEMS include/png.h include/jpeglib.h lib/libpng16.a lib/libjpeg.a)
    if(NOT EXISTS ${TALVANE_WINDOWS_DEPS_PREFIX}/${required})
        message(FATAL_ERROR "${TALVANE_WINDOWS_DEPS_PREFIX}/${required} is missing: "
                            "run scripts/build-windows-deps.sh first")
    endif()
endforeach()
find_library(TALVANE_MINGW_ZLIB NAMES libz.a z REQUIRED)

# JUCE's image loaders link these in place of their bundled copies; libpng
# needs zlib after it.
add_library(talvane_windows_image_libs INTERFACE)
target_include_directories(talvane_windows_image_libs SYSTEM INTERFACE ${TALVANE_WINDOWS_DEPS_PREFIX}/include)
target_link_libraries(talvane_windows_image_libs INTERFACE
    ${TALVANE_WINDOWS_DEPS_PREFIX}/lib/libpng16.a ${TALVANE_WINDOWS_DEPS_PREFIX}/lib/libjpeg.a
    ${TALVANE_MINGW_ZLIB})

set(TALVANE_GOOGLETEST_SOURCE /usr/src/googletest/googletest
    CACHE PATH "GoogleTest's sources, compiled for the Windows tests")
if(NOT EXISTS ${TALVANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are not in ${TALVANE_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${TALVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its headers are read as system headers, as the Linux build reads Debian's.
get_target_property(talvane_gtest_includes gtest INTERFACE_INCLUDE_DIRECTORIES)
set_target_properties(gtest PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${talvane_gtest_includes}")
if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
endif()
