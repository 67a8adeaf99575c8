# nlohmann_json for the Windows cross build: Debian's header-only package (nlohmann-json3-dev) offers a
# package whose include folder is /usr/include, which the cross compiler must never see (the build
# machine's C library lives there). This one puts the library's own header folder alone on the path.
include(${CMAKE_CURRENT_LIST_DIR}/nlohmann_jsonConfigVersion.cmake)
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_da_json_include ${CMAKE_BINARY_DIR}/build-machine-headers)
  if(NOT EXISTS ${_da_json_include}/nlohmann/json.hpp)
    file(MAKE_DIRECTORY ${_da_json_include})
    file(CREATE_LINK /usr/include/nlohmann ${_da_json_include}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_da_json_include})
  unset(_da_json_include)
endif()
set(nlohmann_json_FOUND TRUE)
