# What `cmake --install` puts in place, in three components:
#   plugin     the plug-in library as the terminal loads it, with its install note (docs/INSTALL.md), the
#              guide for the terminal's developers (docs/HOST-INTEGRATION.md), the glossary of the words it
#              shows (docs/GLOSSARY.md), the licence and the change log;
#   symbols    the plug-in DLL's debug information (a Windows build that is not for debugging), with its note
#              (docs/SYMBOLS.md, as README.md) and the tool that names an address of a crash in the stripped
#              DLL (scripts/name-crash-address; the note gives the steps on Windows);
#   simulator  dasim with the plug-in, the market-data stand-ins, its README for users (docs/SIMULATOR.md),
#              the format documents, the glossary, the event schema, the chart and the examples.
# On Linux the programs go to bin/ and the libraries to lib/ (dasim finds the plug-in there); on Windows
# everything of a component sits in one folder, as Windows finds a program's DLLs beside it.
# CPack makes a ZIP of each component of a Windows release build (cpack in build/windows-release), named
# with the project's version.
include(GNUInstallDirs)

set(DA_PLUGIN_TARGET daTradeRule_Orvel_PartTimeAndVol)
set(DA_STAND_INS daMarketStore daQuoteProxy daSymbolCache daSpreadTable daStockKey)
if(TARGET fwposixos)
  list(APPEND DA_STAND_INS fwposixos) # the framework's window system on Linux, a library of its own
endif()
if(WIN32)
  set(DA_INSTALL_PLUGIN_DIR plugin)
  set(DA_INSTALL_PLUGIN_DOC_DIR plugin)
  set(DA_INSTALL_SYMBOLS_DIR symbols)
  set(DA_INSTALL_SIM_DIR simulator)
  set(DA_INSTALL_SIM_LIB_DIR simulator)
  set(DA_INSTALL_DOC_DIR simulator)
else()
  set(DA_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR})
  set(DA_INSTALL_PLUGIN_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(DA_INSTALL_SYMBOLS_DIR ${CMAKE_INSTALL_LIBDIR})
  set(DA_INSTALL_SIM_DIR ${CMAKE_INSTALL_BINDIR})
  set(DA_INSTALL_SIM_LIB_DIR ${CMAKE_INSTALL_LIBDIR})
  set(DA_INSTALL_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

# Installing or packaging before the build stops with what to build, instead of a missing file.
set(DA_INSTALL_NEEDS $<TARGET_FILE:${DA_PLUGIN_TARGET}> $<TARGET_FILE:dasim>)
if(DA_PLUGIN_SYMBOLS)
  list(APPEND DA_INSTALL_NEEDS ${DA_PLUGIN_SYMBOLS})
endif()
install(CODE "
  foreach(file IN ITEMS ${DA_INSTALL_NEEDS})
    if(NOT EXISTS \"\${file}\")
      message(FATAL_ERROR \"\${file} is not built yet: build first with \\\"cmake --build ${CMAKE_BINARY_DIR}\\\", then install or run cpack again\")
    endif()
  endforeach()" ALL_COMPONENTS)

if(NOT WIN32)
  # Installed, each finds the libraries it needs in the library folder.
  set_target_properties(dasim PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${DA_PLUGIN_TARGET} ${DA_STAND_INS} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS ${DA_PLUGIN_TARGET}
  RUNTIME DESTINATION ${DA_INSTALL_PLUGIN_DIR} COMPONENT plugin
  LIBRARY DESTINATION ${DA_INSTALL_PLUGIN_DIR} COMPONENT plugin)
install(FILES docs/INSTALL.md docs/HOST-INTEGRATION.md docs/GLOSSARY.md LICENSE CHANGELOG.md
  DESTINATION ${DA_INSTALL_PLUGIN_DOC_DIR} COMPONENT plugin)
if(DA_PLUGIN_SYMBOLS)
  install(FILES ${DA_PLUGIN_SYMBOLS} DESTINATION ${DA_INSTALL_SYMBOLS_DIR} COMPONENT symbols)
  install(FILES docs/SYMBOLS.md DESTINATION ${DA_INSTALL_SYMBOLS_DIR} RENAME README.md COMPONENT symbols)
  install(PROGRAMS scripts/name-crash-address DESTINATION ${DA_INSTALL_SYMBOLS_DIR} COMPONENT symbols)
endif()

install(TARGETS dasim ${DA_STAND_INS}
  RUNTIME DESTINATION ${DA_INSTALL_SIM_DIR} COMPONENT simulator
  LIBRARY DESTINATION ${DA_INSTALL_SIM_LIB_DIR} COMPONENT simulator)
if(WIN32)
  # The simulator's bundle carries its own copy of the plug-in beside dasim.exe.
  install(TARGETS ${DA_PLUGIN_TARGET} RUNTIME DESTINATION ${DA_INSTALL_SIM_DIR} COMPONENT simulator)
endif()
# The users' README is docs/SIMULATOR.md at the top of the bundle, beside docs/ and examples/; its links,
# written for docs/, are made to reach them from there.
file(READ ${PROJECT_SOURCE_DIR}/docs/SIMULATOR.md DA_SIMULATOR_README)
string(REGEX REPLACE "\\]\\(\\.\\./" "](" DA_SIMULATOR_README "${DA_SIMULATOR_README}") # ../examples/
string(REGEX REPLACE "\\]\\(([A-Za-z0-9_.-]+\\.(md|json|png))" "](docs/\\1" DA_SIMULATOR_README
       "${DA_SIMULATOR_README}")
file(WRITE ${CMAKE_BINARY_DIR}/package/README.md "${DA_SIMULATOR_README}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/SIMULATOR.md)
install(FILES ${CMAKE_BINARY_DIR}/package/README.md LICENSE CHANGELOG.md DESTINATION ${DA_INSTALL_DOC_DIR}
  COMPONENT simulator)
install(FILES docs/SCENARIO.md docs/MARKET.md docs/GLOSSARY.md docs/dasim-events.schema.json docs/dasim-chart.png
  DESTINATION ${DA_INSTALL_DOC_DIR}/docs COMPONENT simulator)
if(EXISTS ${PROJECT_SOURCE_DIR}/examples)
  install(DIRECTORY examples/ DESTINATION ${DA_INSTALL_DOC_DIR}/examples COMPONENT simulator)
endif()

set(CPACK_PACKAGE_NAME daTradeRule_Orvel_PartTimeAndVol)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "daTradeRule")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin simulator)
if(DA_PLUGIN_SYMBOLS)
  list(APPEND CPACK_COMPONENTS_ALL symbols)
endif()
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
endif()
include(CPack)
