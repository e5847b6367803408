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

# orvane_add_library(<name> <include dir> <sources...>)
# A static library of one layer; its include root is public.
function(orvane_add_library name include_dir)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${include_dir})
endfunction()
