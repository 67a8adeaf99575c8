# CLI11 for the Windows cross build: Debian's header-only package (libcli11-dev) offers a package whose
# include folder is /usr/include, which the cross compiler must never see (the build machine's C library
# lives there). This one puts the library's own header folder alone on the path.
include(${CMAKE_CURRENT_LIST_DIR}/CLI11ConfigVersion.cmake)
if(NOT TARGET CLI11::CLI11)
  set(_da_cli11_include ${CMAKE_BINARY_DIR}/build-machine-headers-cli11)
  if(NOT EXISTS ${_da_cli11_include}/CLI/CLI.hpp)
    file(MAKE_DIRECTORY ${_da_cli11_include})
    file(CREATE_LINK /usr/include/CLI ${_da_cli11_include}/CLI SYMBOLIC)
  endif()
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_da_cli11_include})
  unset(_da_cli11_include)
endif()
set(CLI11_FOUND TRUE)
