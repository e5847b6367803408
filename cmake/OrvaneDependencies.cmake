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

# Libraries compile their sources in batches: most of a source file's compile
# time goes into the headers it includes, which a batch parses once.
option(ORVANE_UNITY_BUILD "Compile each library's sources in batches" ON)
set(ORVANE_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per batch of a library")

# orvane_add_library(<name> <include dir> [UNBATCHED] <sources...>)
# A static library of one layer; its include root is public. UNBATCHED
# compiles its sources one by one.
function(orvane_add_library name include_dir)
    cmake_parse_arguments(ARG "UNBATCHED" "" "" ${ARGN})
    add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PUBLIC ${include_dir})
    if(ORVANE_UNITY_BUILD AND NOT ARG_UNBATCHED)
        orvane_batch_sources(${name} ${include_dir} ${ARG_UNPARSED_ARGUMENTS})
    endif()
endfunction()

# Puts the target's C++ sources into batch files that include them by their
# path below the include root. CMake's own batches name each source by its
# absolute path, so a clone in another folder would miss the compiler cache.
# A file with names that clash with another's in the same batch is fixed by
# renaming, not left out.
function(orvane_batch_sources target include_dir)
    set(batch_sources)
    foreach(source IN LISTS ARGN)
        if(source MATCHES "\\.cpp$")
            list(APPEND batch_sources ${source})
        endif()
    endforeach()
    list(LENGTH batch_sources count)
    if(count LESS 2)
        return()
    endif()
    set(index 0)
    set(batch 0)
    set(content "")
    foreach(source IN LISTS batch_sources)
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        file(RELATIVE_PATH relative ${include_dir} ${path})
        string(APPEND content "#include \"${relative}\"\n")
        set_source_files_properties(${source} PROPERTIES HEADER_FILE_ONLY ON)
        math(EXPR index "${index} + 1")
        math(EXPR rest "${index} % ${ORVANE_UNITY_BATCH_SIZE}")
        if(rest EQUAL 0 OR index EQUAL count)
            set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/batch_${batch}.cpp)
            file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
            target_sources(${target} PRIVATE ${file})
            set(content "")
            math(EXPR batch "${batch} + 1")
        endif()
    endforeach()
endfunction()
