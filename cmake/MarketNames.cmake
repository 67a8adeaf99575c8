# The build step that checks the market-data names (see CheckMarketNames.cmake): da_check_market_names(
# <target> ABI <itanium|msvc> TABLES <files...>) adds <target>, which runs the check whenever the header,
# the reference source or a table changes. The msvc names come from clang for i686-pc-windows-msvc with
# the few standard and MFC names of cmake/marketnames/msvc; the itanium ones from the host compiler.
set(DA_MARKET_NAMES_DIR ${CMAKE_CURRENT_LIST_DIR}/marketnames)
set(DA_MARKET_DATA_HEADER
    ${PROJECT_SOURCE_DIR}/daPlugin/daZiridiRules/daTradeRule_Orvel_PartTimeAndVol/host/MarketData.h)
find_program(DA_CLANGXX NAMES clang++)
find_program(DA_LLVM_NM NAMES llvm-nm)

function(da_check_market_names target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "ABI" "TABLES")
  set(plugin_dir ${PROJECT_SOURCE_DIR}/daPlugin/daZiridiRules/daTradeRule_Orvel_PartTimeAndVol)
  if(ARG_ABI STREQUAL "msvc")
    if(NOT DA_CLANGXX OR NOT DA_LLVM_NM)
      message(FATAL_ERROR "clang++ and llvm-nm compute the Windows market-data names (scripts/setup-deps)")
    endif()
    set(compiler ${DA_CLANGXX})
    set(nm ${DA_LLVM_NM})
    set(flags --target=i686-pc-windows-msvc -std=c++20 -fno-exceptions -fno-rtti -nostdinc
              -I${DA_MARKET_NAMES_DIR}/msvc -I${plugin_dir})
    file(GLOB fake_headers ${DA_MARKET_NAMES_DIR}/msvc/* ${DA_MARKET_NAMES_DIR}/msvc/fw/*)
  else()
    set(compiler ${CMAKE_CXX_COMPILER})
    set(nm ${CMAKE_NM})
    set(flags -std=c++20 -fno-exceptions -I${plugin_dir} -I${PROJECT_SOURCE_DIR}/framework/include
              -I${PROJECT_SOURCE_DIR}/framework/${FW_BACKEND})
    set(fake_headers "")
  endif()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.names)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${compiler} "-DFLAGS=${flags}" -DNM=${nm}
            -DSOURCE=${DA_MARKET_NAMES_DIR}/References.cpp -DOBJECT=${CMAKE_CURRENT_BINARY_DIR}/${target}.o
            "-DTABLES=${ARG_TABLES}" -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckMarketNames.cmake
    DEPENDS ${DA_MARKET_DATA_HEADER} ${DA_MARKET_NAMES_DIR}/References.cpp ${fake_headers} ${ARG_TABLES}
            ${PROJECT_SOURCE_DIR}/cmake/CheckMarketNames.cmake
    COMMENT "Checking the market-data names of ${target}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
endfunction()
