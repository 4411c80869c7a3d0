# What a Windows build adds: the system libraries the platform files call, the
# version resource, and, for the cross-build from Debian, the dependencies
# that Debian ships only for Linux.

add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
enable_language(RC)

# Gives an executable the version resource (FileVersion MAJOR.MINOR.PATCH.0)
# that update::ReadExecutableVersion reads on Windows.
function(quorvane_add_version_resource target description)
    set(quorvane_resource_description "${description}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionResource.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc @ONLY)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()

if(NOT CMAKE_CROSSCOMPILING)
    return()  # a native build finds its libraries as on any other system
endif()

# Header-only libraries, from the build machine's own headers: only the
# library's folder is put on the path, never the build machine's include folder.
set(QUORVANE_HOST_INCLUDE_DIR "/usr/include" CACHE PATH "Where the header-only Boost and tl-expected are")
set(quorvane_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${quorvane_host_headers})
foreach(library boost tl)
    if(NOT EXISTS ${QUORVANE_HOST_INCLUDE_DIR}/${library})
        message(FATAL_ERROR "${QUORVANE_HOST_INCLUDE_DIR}/${library} is missing: install libboost1.81-dev and libexpected-dev")
    endif()
    file(CREATE_LINK ${QUORVANE_HOST_INCLUDE_DIR}/${library} ${quorvane_host_headers}/${library} SYMBOLIC)
endforeach()
add_library(Boost::headers INTERFACE IMPORTED)
target_include_directories(Boost::headers SYSTEM INTERFACE ${quorvane_host_headers})
target_compile_definitions(Boost::headers INTERFACE BOOST_ALL_NO_LIB)
add_library(tl::expected INTERFACE IMPORTED)
target_include_directories(tl::expected SYSTEM INTERFACE ${quorvane_host_headers})

# Boost.ProgramOptions is compiled: from its sources (tools/windows-build.sh
# fetches them from Debian's source archive).
if(QUORVANE_BUILD_COMPANIONS)
    set(QUORVANE_BOOST_PROGRAM_OPTIONS_SOURCES "" CACHE PATH "libs/program_options/src of the Boost sources")
    file(GLOB program_options_sources ${QUORVANE_BOOST_PROGRAM_OPTIONS_SOURCES}/*.cpp)
    if(NOT program_options_sources)
        message(FATAL_ERROR "QUORVANE_BOOST_PROGRAM_OPTIONS_SOURCES must name Boost's libs/program_options/src")
    endif()
    add_library(quorvane_boost_program_options STATIC ${program_options_sources})
    target_link_libraries(quorvane_boost_program_options PUBLIC Boost::headers)
    add_library(Boost::program_options ALIAS quorvane_boost_program_options)
endif()

# GoogleTest from Debian's source package (googletest), built for the target.
if(QUORVANE_BUILD_TESTS)
    set(QUORVANE_GOOGLETEST_SOURCES "/usr/src/googletest" CACHE PATH "GoogleTest's sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # It defines the GTest:: targets itself.
    add_subdirectory(${QUORVANE_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
