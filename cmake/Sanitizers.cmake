# The checked build: the same programs and tests, built so that a bad memory access,
# a leak or undefined behaviour stops the run with a report (scripts/test.sh runs the
# whole suite against it). TARNWICK_FUZZ adds the fuzz targets of fuzz/, which need
# Clang's libFuzzer and run under the same sanitizers.
option(TARNWICK_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TARNWICK_FUZZ "Build the fuzz targets in fuzz/ (Clang with libFuzzer)" OFF)

# Test timeouts are multiplied by this: a checked build runs several times slower.
set(TARNWICK_TEST_TIMEOUT_FACTOR 1)

if(TARNWICK_SANITIZE OR TARNWICK_FUZZ)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    set(TARNWICK_TEST_TIMEOUT_FACTOR 3)
endif()

if(TARNWICK_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TARNWICK_FUZZ needs Clang (libFuzzer): configure with "
                        "-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()
