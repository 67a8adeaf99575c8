# nlohmann_json for the Windows cross build, from Debian's header-only package (nlohmann-json3-dev).
include(${CMAKE_CURRENT_LIST_DIR}/nlohmann_jsonConfigVersion.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/HeaderOnlyPackage.cmake)
da_header_only_package(nlohmann_json::nlohmann_json nlohmann json.hpp)
set(nlohmann_json_FOUND TRUE)
