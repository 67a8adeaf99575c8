# Turns the plug-in's string table source (UTF-8, one "id<TAB>"text"" line each) into a C++ table of code
# page 950 bytes and, with RC_OUTPUT, also into a resource script for Windows (language 1028, every
# character written as a UTF-16 escape, so the script is plain ASCII and the resource compiler needs no
# code page). Run in script mode:
#   cmake -DINPUT=StringTable.txt -DOUTPUT=StringTable.cpp -DSYMBOL=name [-DRC_OUTPUT=StringTable.rc]
#         -P StringTable.cmake
# Conversion goes through the system's iconv, so a text that code page 950 cannot hold fails the build.
cmake_minimum_required(VERSION 3.25)

find_program(ICONV iconv REQUIRED)
execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP950 "${INPUT}"
                OUTPUT_FILE "${OUTPUT}.cp950" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "string table ${INPUT} does not convert to code page 950: ${err}")
endif()
file(READ "${OUTPUT}.cp950" hex HEX)
file(REMOVE "${OUTPUT}.cp950")
string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${hex}")

# Walk the bytes line by line. In a text, a byte of 0x80 or more is written as a hex escape and so is the
# byte after a lead byte (a trail byte may be '\\' or '"'); other bytes are plain ASCII and keep their
# C escapes from the source.
set(entries "")
set(line_id "")
set(state "id")        # id, gap, text, done
set(literal "")
set(lead FALSE)
set(comment FALSE)
set(ids "")
foreach(b IN LISTS bytes)
  if(b STREQUAL "0a")
    if(state STREQUAL "done")
      list(APPEND ids "${line_id}")
      string(APPEND entries "    {${line_id}, \"${literal}\", sizeof(\"${literal}\") - 1},\n")
    elseif(NOT comment AND NOT line_id STREQUAL "")
      message(FATAL_ERROR "string table line for id ${line_id} is not closed by a quote")
    endif()
    set(line_id "")
    set(state "id")
    set(literal "")
    set(lead FALSE)
    set(comment FALSE)
    continue()
  endif()
  if(comment)
    continue()
  endif()
  math(EXPR v "0x${b}")
  if(state STREQUAL "id")
    if(v EQUAL 35 AND line_id STREQUAL "")          # '#'
      set(comment TRUE)
    elseif(v GREATER_EQUAL 48 AND v LESS_EQUAL 57)
      math(EXPR d "${v} - 48")
      string(APPEND line_id "${d}")
    elseif(v EQUAL 9 OR v EQUAL 32)
      set(state "gap")
    elseif(v EQUAL 13)
    else()
      message(FATAL_ERROR "string table: unexpected byte 0x${b} in an id")
    endif()
  elseif(state STREQUAL "gap")
    if(v EQUAL 34)
      set(state "text")
    endif()
  elseif(state STREQUAL "text")
    if(lead)
      string(APPEND literal "\\x${b}\"\"")
      set(lead FALSE)
    elseif(v GREATER_EQUAL 128)
      string(APPEND literal "\\x${b}\"\"")
      set(lead TRUE)
    elseif(v EQUAL 34)
      # a quote closes the text unless the previous character escaped it
      string(LENGTH "${literal}" n)
      set(escaped FALSE)
      if(n GREATER 0)
        math(EXPR last "${n} - 1")
        string(SUBSTRING "${literal}" ${last} 1 prev)
        if(prev STREQUAL "\\")
          set(escaped TRUE)
        endif()
      endif()
      if(escaped)
        string(APPEND literal "\"")
      else()
        set(state "done")
      endif()
    else()
      string(ASCII ${v} ch)
      string(APPEND literal "${ch}")
    endif()
  endif()
endforeach()

# The table must be sorted by id for the lookup.
set(sorted "${ids}")
list(SORT sorted COMPARE NATURAL)
if(NOT sorted STREQUAL ids)
  message(FATAL_ERROR "string table ${INPUT}: ids must be in ascending order")
endif()

file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.\n"
"#include \"fw/ModuleContext.h\"\n\n"
"extern const FwStringEntry ${SYMBOL}[] = {\n${entries}};\n"
"extern const int ${SYMBOL}Count = static_cast<int>(sizeof(${SYMBOL}) / sizeof(${SYMBOL}[0]));\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

if(NOT RC_OUTPUT)
  return()
endif()

# The resource script: the same lines read again as UTF-16 code units (four hex digits, little-endian
# pairs swapped). The source's C escapes become the code units they stand for.
execute_process(COMMAND "${ICONV}" -f UTF-8 -t UTF-16LE "${INPUT}"
                OUTPUT_FILE "${RC_OUTPUT}.utf16" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "string table ${INPUT} does not convert to UTF-16: ${err}")
endif()
file(READ "${RC_OUTPUT}.utf16" hex HEX)
file(REMOVE "${RC_OUTPUT}.utf16")
string(REGEX MATCHALL "[0-9a-f][0-9a-f][0-9a-f][0-9a-f]" units "${hex}")

set(rc_entries "")
set(line_id "")
set(state "id")        # id, gap, text, escape, done
set(literal "")
set(comment FALSE)
foreach(u IN LISTS units)
  string(SUBSTRING "${u}" 0 2 lo)
  string(SUBSTRING "${u}" 2 2 hi)
  set(unit "${hi}${lo}")
  if(unit STREQUAL "000a")
    if(state STREQUAL "done")
      string(APPEND rc_entries "  ${line_id}, L\"${literal}\"\n")
    endif()
    set(line_id "")
    set(state "id")
    set(literal "")
    set(comment FALSE)
    continue()
  endif()
  if(comment)
    continue()
  endif()
  math(EXPR v "0x${unit}")
  if(state STREQUAL "id")
    if(v EQUAL 35 AND line_id STREQUAL "")
      set(comment TRUE)
    elseif(v GREATER_EQUAL 48 AND v LESS_EQUAL 57)
      math(EXPR d "${v} - 48")
      string(APPEND line_id "${d}")
    elseif(v EQUAL 9 OR v EQUAL 32)
      set(state "gap")
    endif()
  elseif(state STREQUAL "gap")
    if(v EQUAL 34)
      set(state "text")
    endif()
  elseif(state STREQUAL "text")
    if(v EQUAL 92)        # backslash: an escape follows
      set(state "escape")
    elseif(v EQUAL 34)
      set(state "done")
    else()
      string(APPEND literal "\\x${unit}")
    endif()
  elseif(state STREQUAL "escape")
    if(v EQUAL 114)       # \r
      string(APPEND literal "\\x000d")
    elseif(v EQUAL 110)   # \n
      string(APPEND literal "\\x000a")
    elseif(v EQUAL 34 OR v EQUAL 92)
      string(APPEND literal "\\x${unit}")
    else()
      message(FATAL_ERROR "string table line for id ${line_id}: unknown escape \\ followed by 0x${unit}")
    endif()
    set(state "text")
  endif()
endforeach()

file(WRITE "${RC_OUTPUT}.tmp"
"// Generated from ${INPUT} at build time; do not edit.\n"
"LANGUAGE 0x04, 0x01 // LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL: language 1028\n"
"STRINGTABLE\nBEGIN\n${rc_entries}END\n")
file(COPY_FILE "${RC_OUTPUT}.tmp" "${RC_OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${RC_OUTPUT}.tmp")
