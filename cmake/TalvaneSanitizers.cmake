# TALVANE_ASAN_UBSAN: every target, the JUCE library included, is compiled and
# linked with AddressSanitizer and UndefinedBehaviorSanitizer. Undefined
# behaviour aborts at the first report instead of carrying on. Meant for clang
# (CMAKE_CXX_COMPILER=clang++, CMAKE_C_COMPILER=clang); GCC takes the same flags.
#
# The flags come after the build type's own, so -O1 wins over RelWithDebInfo's
# -O2: a quicker compile of JUCE and a quicker run under the sanitizers, with
# line tables enough for symbolised reports.
if(NOT TALVANE_ASAN_UBSAN)
    return()
endif()

set(talvane_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(${talvane_sanitize} -fno-omit-frame-pointer -O1)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-gline-tables-only)
else()
    message(WARNING "TALVANE_ASAN_UBSAN is meant for clang; building with ${CMAKE_CXX_COMPILER_ID}")
    add_compile_options(-g1)
endif()
add_link_options(${talvane_sanitize})
