# The version of the build machine's nlohmann_json package (header-only: no check of the pointer size).
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake OPTIONAL RESULT_VARIABLE _da_json_version)
if(NOT _da_json_version)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
unset(_da_json_version)
