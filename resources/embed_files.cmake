# SPDX-License-Identifier: GPL-2.0-or-later
# Turns files into a C++ header of byte arrays, run at build time:
#   cmake -DOUTPUT=<header> "-DENTRIES=<name>|<text|binary>|<file>;..." -P embed_files.cmake
# A text entry becomes a zero-terminated char array, a binary entry an array of
# unsigned char; sizeof gives the size of either (a text's includes its zero).
if(NOT OUTPUT OR NOT ENTRIES)
  message(FATAL_ERROR "embed_files.cmake needs OUTPUT and ENTRIES")
endif()

set(body "// Generated from the icon drawings at build time; do not edit.\n#pragma once\n\n")
foreach(entry IN LISTS ENTRIES)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 kind)
  list(GET parts 2 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_files.cmake: ${file} is empty")
  endif()
  get_filename_component(file_name "${file}" NAME)
  if(kind STREQUAL "text")
    # Hex escapes in a string literal: each one ends where the next begins.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(REPEAT "\\\\x.." 24 row)
    string(REGEX REPLACE "(${row})" "\\1\"\n    \"" escaped "${escaped}")
    string(APPEND body "// ${file_name}\ninline constexpr char ${name}[] =\n    \"${escaped}\";\n\n")
  elseif(kind STREQUAL "binary")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x..," 16 row)
    string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
    string(APPEND body "// ${file_name}\ninline constexpr unsigned char ${name}[] = {\n    ${bytes}\n};\n\n")
  else()
    message(FATAL_ERROR "embed_files.cmake: unknown kind ${kind} for ${name}")
  endif()
endforeach()

# Rewrite only on change, so that an unchanged drawing rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${body}")
