include(GoogleTest)

# Real traces made by real tools live beside the checkout, never in it.
get_filename_component(ORVANE_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" ABSOLUTE)
find_package(GTest REQUIRED)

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
