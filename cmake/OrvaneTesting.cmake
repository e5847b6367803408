include(GoogleTest)

# Real traces made by real tools live beside the checkout, never in it.
get_filename_component(ORVANE_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" ABSOLUTE)
find_package(GTest REQUIRED)

# orvane_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
# GUI tests get a QApplication on the offscreen platform from their main.
function(orvane_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} orvane_test_gui_main GTest::gtest Qt6::Widgets)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gtest)
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        # GUI tests set the offscreen platform in their main (GuiTestMain.cpp);
        # a list here would be split by the discovery script.
        PROPERTIES ENVIRONMENT "ORVANE_TESTDATA=${ORVANE_TESTDATA_DIR}"
                   TIMEOUT 300)
endfunction()
