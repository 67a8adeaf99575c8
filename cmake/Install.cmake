# What `cmake --install` puts in place, in two components:
#   plugin     the plug-in library alone, as the terminal loads it;
#   simulator  dasim with the plug-in, the market-data stand-ins and the documents, to run it anywhere.
# On Linux the programs go to bin/ and the libraries to lib/ (dasim finds the plug-in there); on Windows
# everything of a component sits in one folder, as Windows finds a program's DLLs beside it.
# CPack makes a ZIP of each component of a Windows release build (cpack in build/windows-release).
include(GNUInstallDirs)

set(DA_PLUGIN_TARGET daTradeRule_Orvel_PartTimeAndVol)
set(DA_STAND_INS daMarketStore daQuoteProxy daSymbolCache daSpreadTable daStockKey)
if(TARGET fwposixos)
  list(APPEND DA_STAND_INS fwposixos) # the framework's window system on Linux, a library of its own
endif()
if(WIN32)
  set(DA_INSTALL_PLUGIN_DIR plugin)
  set(DA_INSTALL_SIM_DIR simulator)
  set(DA_INSTALL_SIM_LIB_DIR simulator)
  set(DA_INSTALL_DOC_DIR simulator/docs)
else()
  set(DA_INSTALL_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR})
  set(DA_INSTALL_SIM_DIR ${CMAKE_INSTALL_BINDIR})
  set(DA_INSTALL_SIM_LIB_DIR ${CMAKE_INSTALL_LIBDIR})
  set(DA_INSTALL_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

if(NOT WIN32)
  # Installed, each finds the libraries it needs in the library folder.
  set_target_properties(dasim PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  set_target_properties(${DA_PLUGIN_TARGET} ${DA_STAND_INS} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS ${DA_PLUGIN_TARGET}
  RUNTIME DESTINATION ${DA_INSTALL_PLUGIN_DIR} COMPONENT plugin
  LIBRARY DESTINATION ${DA_INSTALL_PLUGIN_DIR} COMPONENT plugin)
install(TARGETS dasim ${DA_STAND_INS}
  RUNTIME DESTINATION ${DA_INSTALL_SIM_DIR} COMPONENT simulator
  LIBRARY DESTINATION ${DA_INSTALL_SIM_LIB_DIR} COMPONENT simulator)
if(WIN32)
  # The simulator's bundle carries its own copy of the plug-in beside dasim.exe.
  install(TARGETS ${DA_PLUGIN_TARGET} RUNTIME DESTINATION ${DA_INSTALL_SIM_DIR} COMPONENT simulator)
endif()
install(FILES README.md docs/dasim-events.schema.json docs/dasim-chart.png
  DESTINATION ${DA_INSTALL_DOC_DIR} COMPONENT simulator)

set(CPACK_PACKAGE_NAME daTradeRule_Orvel_PartTimeAndVol)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "daTradeRule")
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin simulator)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
endif()
include(CPack)
