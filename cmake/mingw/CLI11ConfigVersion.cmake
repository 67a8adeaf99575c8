# The version of the build machine's CLI11 package (header-only: no check of the pointer size).
include(/usr/share/cmake/CLI11/CLI11ConfigVersion.cmake OPTIONAL RESULT_VARIABLE _da_cli11_version)
if(NOT _da_cli11_version)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
unset(_da_cli11_version)
