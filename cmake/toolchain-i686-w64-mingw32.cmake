# Cross-build for 32-bit Windows, the product's real form, with Debian's mingw-w64 for i686. The compilers of
# the posix thread model: GoogleTest needs std::mutex, which the win32 model of GCC 12 lacks. Every binary
# links the GCC, C++ and thread run-times statically, so it needs only system DLLs (and, for the plug-in,
# the terminal's market-data DLLs) on a plain Windows machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(DA_MINGW_TRIPLET i686-w64-mingw32)
find_program(DA_MINGW_CXX NAMES ${DA_MINGW_TRIPLET}-g++-posix ${DA_MINGW_TRIPLET}-g++ REQUIRED)
find_program(DA_MINGW_CC NAMES ${DA_MINGW_TRIPLET}-gcc-posix ${DA_MINGW_TRIPLET}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${DA_MINGW_CC})
set(CMAKE_CXX_COMPILER ${DA_MINGW_CXX})
set(CMAKE_RC_COMPILER ${DA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Header-only packages of the build machine that the cross build may use, each without /usr/include.
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "nlohmann_json for the cross build" FORCE)
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw CACHE PATH "CLI11 for the cross build" FORCE)
