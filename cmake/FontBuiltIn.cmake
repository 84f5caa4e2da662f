# The built-in fallback font: its data image and its 8 x 16 glyph sheet for
# the codes 0-127 are kept as text in tools/fontimage/builtin and packed into
# the library's forms when the library is built.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOVIX_FONT_BUILTIN_DIR ${CMAKE_BINARY_DIR}/generated/font)
set(TOVIX_FONT_BUILTIN_OUTPUT ${TOVIX_FONT_BUILTIN_DIR}/TvFontBuiltIn.inc)
add_custom_command(
  OUTPUT ${TOVIX_FONT_BUILTIN_OUTPUT}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/fontimage/pack_builtin.py
          ${CMAKE_SOURCE_DIR}/tools/fontimage/builtin ${TOVIX_FONT_BUILTIN_OUTPUT}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fontimage/pack_builtin.py
          ${CMAKE_SOURCE_DIR}/tools/fontimage/builtin/fallback.txt
          ${CMAKE_SOURCE_DIR}/tools/fontimage/builtin/sheet.txt
  COMMENT "Packing the built-in fallback font"
  VERBATIM)
add_custom_target(tovix_font_builtin DEPENDS ${TOVIX_FONT_BUILTIN_OUTPUT})
target_include_directories(tovix PRIVATE ${TOVIX_FONT_BUILTIN_DIR})
add_dependencies(tovix tovix_font_builtin)
set_source_files_properties(${CMAKE_SOURCE_DIR}/Source/Library/Main/font/TvFontData.cpp
                            PROPERTIES OBJECT_DEPENDS ${TOVIX_FONT_BUILTIN_OUTPUT})
