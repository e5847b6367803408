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
# Test tables name only the fields a row sets (designated initializers); the
# rest keep their defaults on purpose.
target_compile_options(orvane_test_pch PUBLIC ${ORVANE_TEST_OPTIMIZATION} -Winvalid-pch -Wno-missing-field-initializers)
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

option(ORVANE_TEST_BATCHING "Compile the one-file tests of a folder together, a batch per executable" ON)
set(ORVANE_TEST_BATCH_SIZE 8 CACHE STRING "How many one-file tests share one executable")

# orvane_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [SERVER] [ALONE])
# GUI tests get a QApplication on the offscreen platform from their main.
# SERVER tests start the stand-alone server program: CTest hands them its path
# in ORVANE_SERVER_PROGRAM when they run. A compile definition would put the
# build folder into the object files, and no other checkout could reuse them
# from the compiler cache.
#
# Most of a test file's compile time goes into the headers it shares with
# its neighbours and the templates they instantiate, so the one-file tests of
# a folder are compiled in batches: one translation unit and one executable
# per batch, each test file inside a namespace of its own, so that the local
# names of two files never meet. CTest sees the same test names either way.
# A test stays on its own when it has several sources, uses moc, adds to
# another namespace, or says ALONE (e.g. because its CMakeLists sets
# properties on its target).
function(orvane_add_test name)
    cmake_parse_arguments(ARG "GUI;SERVER;ALONE" "" "SOURCES;LIBS" ${ARGN})
    list(LENGTH ARG_SOURCES source_count)
    set(alone ${ARG_ALONE})
    if(NOT ORVANE_TEST_BATCHING OR NOT source_count EQUAL 1)
        set(alone TRUE)
    else()
        get_filename_component(source "${ARG_SOURCES}" ABSOLUTE)
        file(READ "${source}" text)
        # moc, and code that must stand at global scope: a file that opens
        # a named namespace or specialises a template of another namespace.
        if(text MATCHES "Q_OBJECT|Q_GADGET"
           OR text MATCHES "(^|\n)namespace [A-Za-z_:]+ {"
           OR text MATCHES "(^|\n)template ?<> ?(struct|class) [A-Za-z_]+::")
            set(alone TRUE)
        endif()
    endif()
    if(alone)
        orvane_add_test_executable(${name} "${ARG_SOURCES}" "${ARG_LIBS}" "${ARG_GUI}" "${ARG_SERVER}")
        return()
    endif()

    set(kind plain)
    if(ARG_GUI)
        set(kind gui)
    endif()
    if(ARG_SERVER)
        string(APPEND kind _server)
    endif()
    set_property(DIRECTORY APPEND PROPERTY ORVANE_TEST_BATCH_${kind} ${name})
    set_property(DIRECTORY PROPERTY ORVANE_TEST_SOURCE_${name} ${source})
    set_property(DIRECTORY PROPERTY ORVANE_TEST_LIBS_${name} ${ARG_LIBS})
    # The batch repeats the file's includes: a new include needs a new batch.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    get_property(deferred DIRECTORY PROPERTY ORVANE_TEST_BATCHES_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY ORVANE_TEST_BATCHES_DEFERRED TRUE)
        cmake_language(DEFER CALL orvane_add_test_batches)
    endif()
endfunction()

# Called once at the end of each test folder: makes the batches of the tests
# that folder declared.
function(orvane_add_test_batches)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "[^A-Za-z0-9]+" "_" folder_name "tests/${folder}")
    foreach(kind plain gui plain_server gui_server)
        get_property(names DIRECTORY PROPERTY ORVANE_TEST_BATCH_${kind})
        set(gui FALSE)
        set(server FALSE)
        if(kind MATCHES "^gui")
            set(gui TRUE)
        endif()
        if(kind MATCHES "server$")
            set(server TRUE)
        endif()
        set(batch 0)
        while(names)
            list(LENGTH names remaining)
            if(remaining GREATER ORVANE_TEST_BATCH_SIZE)
                list(SUBLIST names 0 ${ORVANE_TEST_BATCH_SIZE} members)
                list(SUBLIST names ${ORVANE_TEST_BATCH_SIZE} -1 names)
            else()
                set(members ${names})
                set(names)
            endif()
            list(LENGTH members member_count)
            if(member_count EQUAL 1)
                get_property(source DIRECTORY PROPERTY ORVANE_TEST_SOURCE_${members})
                get_property(libs DIRECTORY PROPERTY ORVANE_TEST_LIBS_${members})
                orvane_add_test_executable(${members} "${source}" "${libs}" "${gui}" "${server}")
                continue()
            endif()
            math(EXPR batch "${batch} + 1")
            set(target ${folder_name}_${kind}_tests_${batch})
            orvane_write_test_batch(${target} "${members}" batch_source batch_libs)
            orvane_add_test_executable(${target} "${batch_source}" "${batch_libs}" "${gui}" "${server}")
            # A test class now lives in a named namespace and may hold types of
            # its file's anonymous namespace; GCC warns about that only because
            # the file is included rather than compiled on its own.
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endwhile()
    endforeach()
endfunction()

# Writes the batch's source: first every include of its files, so that the
# headers are read once at global scope, then each file in its own namespace.
# Includes are written relative to the tests folder so that the source does
# not name the checkout and the compiler cache can share it.
function(orvane_write_test_batch target members out_source out_libs)
    set(includes)
    set(bodies)
    set(libs)
    foreach(member IN LISTS members)
        get_property(source DIRECTORY PROPERTY ORVANE_TEST_SOURCE_${member})
        get_property(member_libs DIRECTORY PROPERTY ORVANE_TEST_LIBS_${member})
        list(APPEND libs ${member_libs})
        get_filename_component(source_dir ${source} DIRECTORY)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS lines)
            set(header)
            if(line MATCHES "\"([^\"]+)\"")
                set(header ${source_dir}/${CMAKE_MATCH_1})
            endif()
            # A quoted include found beside the file is found there again.
            if(header AND EXISTS ${header})
                get_filename_component(header ${header} ABSOLUTE)
                file(RELATIVE_PATH header ${CMAKE_SOURCE_DIR}/tests ${header})
                if(header MATCHES "^\\.\\.")
                    message(FATAL_ERROR "${source}: ${line} lies outside tests/; mark the test ALONE")
                endif()
                set(line "#include \"${header}\"")
            endif()
            list(APPEND includes "${line}")
        endforeach()
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/tests ${source})
        string(APPEND bodies "namespace orvane_test_${member} {\n#include \"${relative}\"\n} // namespace orvane_test_${member}\n")
    endforeach()
    list(REMOVE_DUPLICATES includes)
    list(REMOVE_DUPLICATES libs)
    list(JOIN includes "\n" include_text)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/test_batches/${target}.cpp)
    file(CONFIGURE OUTPUT ${file}
        CONTENT "// Generated by CMake: the tests ${members}.\n${include_text}\n\n${bodies}"
        @ONLY)
    set(${out_source} ${file} PARENT_SCOPE)
    set(${out_libs} ${libs} PARENT_SCOPE)
endfunction()

function(orvane_add_test_executable name sources libs gui server)
    add_executable(${name} ${sources})
    if(gui)
        target_link_libraries(${name} PRIVATE ${libs} orvane_test_gui_main GTest::gtest Qt6::Widgets)
    else()
        target_link_libraries(${name} PRIVATE ${libs} GTest::gtest_main GTest::gtest)
    endif()
    target_link_libraries(${name} PRIVATE orvane_test_pch)
    target_precompile_headers(${name} REUSE_FROM orvane_test_pch)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set(server_environment)
    if(server)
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
