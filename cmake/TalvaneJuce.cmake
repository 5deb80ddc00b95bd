# The JUCE modules are compiled once, into talvane_juce, which every program of
# the project links. Consumers get JUCE's include folder as a system folder (so
# our warnings stay on our code) and the same configuration macros.
add_library(talvane_juce STATIC)
target_link_libraries(talvane_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags)

set(talvane_juce_definitions
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=1
    $<$<PLATFORM_ID:Linux>:JUCE_JACK=1>
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_MODULE_AVAILABLE_juce_gui_basics=1
    JUCE_MODULE_AVAILABLE_juce_audio_basics=1
    JUCE_MODULE_AVAILABLE_juce_audio_devices=1
    JUCE_MODULE_AVAILABLE_juce_audio_formats=1
    JUCE_MODULE_AVAILABLE_juce_audio_utils=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
target_compile_definitions(talvane_juce PUBLIC ${talvane_juce_definitions})
target_include_directories(talvane_juce SYSTEM PUBLIC ${JUCE_MODULES_DIR})
set_target_properties(talvane_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Debian's JUCE leaves out its bundled image and compression libraries and
# takes the system ones instead.
if(TARGET talvane_windows_image_libs)
    # Cross-compiled for Windows: static mingw builds (cmake/TalvaneWindows.cmake).
    target_link_libraries(talvane_juce PUBLIC talvane_windows_image_libs)
elseif(MSVC)
    # A native Visual Studio build with JUCE's own release, which compiles its
    # bundled copies of these libraries into the modules.
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TALVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    target_link_libraries(talvane_juce PUBLIC PkgConfig::TALVANE_SYSTEM_LIBS)
endif()
