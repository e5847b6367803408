# Every external library the system uses, found once for all layers.
# All come from Debian's packages (see scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network DBus Svg Test)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
# msgpack-cxx's CMake package links Boost's headers.
find_package(Boost REQUIRED)
find_package(msgpack REQUIRED CONFIG)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)

# orvane_add_library(<name> <include dir> <sources...>)
# A static library of one layer. A layer whose sources are all headers so far
# still gets a linkable library, so that the layers above can link it.
function(orvane_add_library name include_dir)
    set(sources ${ARGN})
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_headers_only.cpp)
        file(WRITE ${stub} "// ${name} has only headers so far.\n")
        list(APPEND ARGN ${stub})
    endif()
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${include_dir})
endfunction()
