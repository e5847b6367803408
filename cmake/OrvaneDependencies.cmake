# Every external library the system uses, found once for all layers.
# All come from Debian's packages (see scripts/install-deps.sh).
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network DBus Svg Test)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
# msgpack-cxx's CMake package links Boost's headers.
find_package(Boost REQUIRED)
find_package(msgpack REQUIRED CONFIG)
# Nothing here packs Boost types; without those adaptors the wire library's
# headers are a quarter shorter, and it uses its own copies of Boost's macros.
set_property(TARGET msgpackc-cxx APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS MSGPACK_NO_BOOST)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(OTF2 REQUIRED IMPORTED_TARGET otf2)
find_package(OpenSSL REQUIRED)
pkg_check_modules(XCRYPT REQUIRED IMPORTED_TARGET libxcrypt)

# LLVM's Itanium demangler, from Debian's llvm-14-dev. Only this one static
# library is used, so LLVM's own CMake package (all of LLVM) is not loaded.
find_path(LLVM_DEMANGLE_INCLUDE_DIR llvm/Demangle/Demangle.h
    HINTS /usr/lib/llvm-14/include)
find_library(LLVM_DEMANGLE_LIBRARY NAMES LLVMDemangle
    HINTS /usr/lib/llvm-14/lib)
if(NOT LLVM_DEMANGLE_INCLUDE_DIR OR NOT LLVM_DEMANGLE_LIBRARY)
    message(FATAL_ERROR "LLVM's Demangle library was not found (Debian package llvm-14-dev)")
endif()
if(NOT TARGET LLVM::Demangle)
    add_library(LLVM::Demangle STATIC IMPORTED)
    set_target_properties(LLVM::Demangle PROPERTIES
        IMPORTED_LOCATION ${LLVM_DEMANGLE_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${LLVM_DEMANGLE_INCLUDE_DIR})
endif()

# The OTF (version 1) library and its auxiliary library (thumbnails), from
# Debian's libopen-trace-format-dev, which ships no pkg-config file.
find_path(OTF_INCLUDE_DIR otf.h PATH_SUFFIXES open-trace-format)
find_library(OTF_LIBRARY NAMES open-trace-format)
find_library(OTFAUX_LIBRARY NAMES otfaux)
if(NOT OTF_INCLUDE_DIR OR NOT OTF_LIBRARY OR NOT OTFAUX_LIBRARY)
    message(FATAL_ERROR "The OTF library was not found (Debian package libopen-trace-format-dev)")
endif()
if(NOT TARGET OTF::otf)
    add_library(OTF::otf UNKNOWN IMPORTED)
    set_target_properties(OTF::otf PROPERTIES
        IMPORTED_LOCATION ${OTF_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${OTF_INCLUDE_DIR})
    add_library(OTF::otfaux UNKNOWN IMPORTED)
    set_target_properties(OTF::otfaux PROPERTIES
        IMPORTED_LOCATION ${OTFAUX_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${OTF_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES OTF::otf)
endif()

# orvane_add_library(<name> <include dir> <sources...>)
# A static library of one layer; its include root is public.
function(orvane_add_library name include_dir)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${include_dir})
endfunction()
