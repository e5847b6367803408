include(GoogleTest)

# Real traces made by real tools live beside the checkout, never in it.
get_filename_component(ORVANE_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" ABSOLUTE)
find_package(GTest REQUIRED)

# Test code is built for a quick build rather than quick code: at -O3 a test
# file spends most of its compile time optimising the framework's macros,
# while the time the tests run goes into the libraries under test, which keep
# the build type's flags. Debug builds keep their own level. At -Og GCC 12
# takes some std::string concatenations for out-of-bounds copies and the
# wire library's zone for a mismatched free (false alarms it does not raise
# at -O3).
set(ORVANE_TEST_OPTIMIZATION
    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-mismatched-new-delete>")

# One precompiled header shared by every test: the test framework, the wire
# library, Qt Core and the standard headers most tests include. Built once and
# reused, since one per test would cost more than it saves. Reuse requires the
# same flags everywhere, so every test takes this target's usage requirements;
# -Winvalid-pch reports a test that falls back to parsing the headers.
add_library(orvane_test_pch STATIC ${CMAKE_SOURCE_DIR}/tests/support/PrecompiledHeaders.cpp)
target_link_libraries(orvane_test_pch PUBLIC GTest::gtest msgpackc-cxx Qt6::Core)
target_compile_options(orvane_test_pch PUBLIC ${ORVANE_TEST_OPTIMIZATION} -Winvalid-pch)
target_precompile_headers(orvane_test_pch PRIVATE
    <gtest/gtest.h>
    <msgpack.hpp>
    <QByteArray>
    <QHash>
    <QList>
    <QObject>
    <QSet>
    <QString>
    <algorithm>
    <atomic>
    <chrono>
    <cmath>
    <cstdint>
    <filesystem>
    <fstream>
    <functional>
    <future>
    <limits>
    <map>
    <memory>
    <mutex>
    <optional>
    <set>
    <sstream>
    <stdexcept>
    <string>
    <thread>
    <tuple>
    <unordered_map>
    <utility>
    <vector>)

# orvane_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [SERVER])
# GUI tests get a QApplication on the offscreen platform from their main.
# SERVER tests start the stand-alone server program: CTest hands them its path
# in ORVANE_SERVER_PROGRAM when they run. A compile definition would put the
# build folder into the object files, and no other checkout could reuse them
# from the compiler cache.
function(orvane_add_test name)
    cmake_parse_arguments(ARG "GUI;SERVER" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvane_test_gui_main GTest::gtest Qt6::Widgets)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gtest)
    endif()
    target_link_libraries(${name} PRIVATE orvane_test_pch)
    target_precompile_headers(${name} REUSE_FROM orvane_test_pch)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set(server_environment)
    if(ARG_SERVER)
        add_dependencies(${name} OrvaneServer)
        # A property of its own: a second ENVIRONMENT entry would be split
        # off by the discovery script.
        set(server_environment ENVIRONMENT_MODIFICATION "ORVANE_SERVER_PROGRAM=set:$<TARGET_FILE:OrvaneServer>")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        # GUI tests set the offscreen platform in their main (GuiTestMain.cpp);
        # a list here would be split by the discovery script.
        PROPERTIES ENVIRONMENT "ORVANE_TESTDATA=${ORVANE_TESTDATA_DIR}"
                   ${server_environment}
                   TIMEOUT 300)
endfunction()
