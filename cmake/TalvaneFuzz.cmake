# TALVANE_FUZZ: the libFuzzer targets in fuzz/. clang only. Every target, the
# JUCE library included, is compiled and linked with AddressSanitizer and
# UndefinedBehaviorSanitizer (undefined behaviour aborts at the first report);
# the instrument's own code also gets libFuzzer's coverage counters
# (fuzz/CMakeLists.txt adds them), so the fuzzer steers by our branches rather
# than JUCE's. scripts/fuzz.sh builds and runs them.
if(NOT TALVANE_FUZZ)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_C_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TALVANE_FUZZ needs clang (libFuzzer): configure with "
                        "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()
if(TALVANE_TSAN OR TALVANE_ASAN_UBSAN)
    message(FATAL_ERROR "TALVANE_FUZZ brings its own sanitizers; build it in a folder of its own")
endif()

set(talvane_fuzz_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(${talvane_fuzz_sanitize} -fno-omit-frame-pointer -gline-tables-only -O1)
add_link_options(${talvane_fuzz_sanitize})
