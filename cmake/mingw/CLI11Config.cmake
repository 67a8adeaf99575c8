# CLI11 for the Windows cross build, from Debian's header-only package (libcli11-dev).
include(${CMAKE_CURRENT_LIST_DIR}/CLI11ConfigVersion.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnlyPackage.cmake)
da_header_only_package(CLI11::CLI11 CLI CLI.hpp)
set(CLI11_FOUND TRUE)
