# Checks that the plug-in's folders include one another in one direction only:
#   rule/ -> task/ -> param/ and res/ -> host/ -> the framework (fw/).
# A folder may include itself and any folder after it, never one before it or beside it. Run with
# cmake -DPLUGIN_DIR=<the plug-in's folder> [-DSTAMP=<file to touch on success>] -P CheckIncludeArrows.cmake
cmake_policy(SET CMP0057 NEW)
get_filename_component(PLUGIN_DIR "${PLUGIN_DIR}" ABSOLUTE)
set(allowed_rule rule task param res host)
set(allowed_task task param res host)
set(allowed_param param host)
set(allowed_res res host)
set(allowed_host host)

set(faults "")
foreach(folder rule task param res host)
  file(GLOB_RECURSE sources ${PLUGIN_DIR}/${folder}/*.h ${PLUGIN_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(rule|task|param|res|host)/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+)/.*" "\\1" target "${line}")
      if(NOT target IN_LIST allowed_${folder})
        file(RELATIVE_PATH name ${PLUGIN_DIR} ${source})
        string(APPEND faults "  ${name}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the direction rule/ -> task/ -> param/, res/ -> host/:\n${faults}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
