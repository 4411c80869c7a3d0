# Cross-build for Windows with Debian's mingw-w64, posix thread model (for
# std::thread). QUORVANE_WINDOWS_ARCH picks the target: i686 (32-bit, what the
# users run) or x86_64. Programs are linked statically and need no DLL of the
# compiler's; tests and build steps run them under Wine (tools/windows/wine-run.sh).
set(QUORVANE_WINDOWS_ARCH "i686" CACHE STRING "Windows target: i686 or x86_64")
if(NOT QUORVANE_WINDOWS_ARCH MATCHES "^(i686|x86_64)$")
    message(FATAL_ERROR "QUORVANE_WINDOWS_ARCH must be i686 or x86_64")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUORVANE_WINDOWS_ARCH})
set(quorvane_triple ${QUORVANE_WINDOWS_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${quorvane_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${quorvane_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${quorvane_triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${quorvane_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../../tools/windows/wine-run.sh;${QUORVANE_WINDOWS_ARCH}")
