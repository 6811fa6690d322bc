# Writes a C++ source that holds files as byte arrays, for a program that must carry them inside:
#   cmake -DOUTPUT=<file.cpp> -DFILES=<a|b|...> -P EmbedFiles.cmake
# It defines tolvane::tool::embedded_files(): each file's name (without its folder) and bytes.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" FILES "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the generated source readable in a diff or an editor.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char file_${index}[] = {\n${bytes}0x00};\n")
  string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(file_${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(source "// Made by cmake/EmbedFiles.cmake from the files it names; do not edit.
#include \"embedded_files.hpp\"

namespace tolvane::tool {
namespace {
${arrays}
const EmbeddedFile FILES[] = {
${entries}};
}  // namespace

std::span<const EmbeddedFile> embedded_files() { return FILES; }

}  // namespace tolvane::tool
")
# Written only when it changes, so that an unchanged page builds nothing again.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
