# tarnwick_add_gtest(NAME SOURCES ... LIBRARIES ... [QT])
# One GoogleTest executable, each of its tests registered with ctest. QT gives it a
# main that starts a QApplication on the offscreen platform.
#
# A parameterised test is registered under the name its name generator gives each
# parameter, without the printed parameter after it. The tests are listed when ctest
# starts; a busy machine may take far longer for that than CMake's default five
# seconds, so the listing has a limit only a hang reaches, as the tests have.
#
# A suite whose name ends in "Child" holds entry points that other tests start in a
# process of their own (by --gtest_filter); they are no tests of their own, so ctest
# does not list them.
function(tarnwick_add_gtest name)
    cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE tarnwick_qt_test_main ${ARG_LIBRARIES}
                              GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock
                              GTest::gtest_main)
    endif()
    add_dependencies(${name} tarnwick_program_files)
    # Listing the tests and running them take longer in the checked build.
    math(EXPR timeout "300 * ${TARNWICK_TEST_TIMEOUT_FACTOR}")
    math(EXPR discoveryTimeout "120 * ${TARNWICK_TEST_TIMEOUT_FACTOR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discoveryTimeout}
                         NO_PRETTY_VALUES TEST_FILTER "-*Child.*"
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${timeout})
endfunction()
include(GoogleTest)
