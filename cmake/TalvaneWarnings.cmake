# Warnings for our own code only; JUCE's headers come in as system headers.
add_library(talvane_warnings INTERFACE)
if(MSVC)
    # A native Visual Studio build of the Windows program.
    target_compile_options(talvane_warnings INTERFACE /W4)
    return()
endif()
target_compile_options(talvane_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
    # GCC 12 reports std::string copies as overflows when inlining across files
    # (clang has no such warning, and would warn about the unknown option).
    $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overflow>)
target_link_options(talvane_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overflow>)
