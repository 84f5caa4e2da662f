# The built-in message tables, generated from game/lang/MessageRows.tsv on the
# build machine; a broken row fails the build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TOVIX_MESSAGE_TABLE_DIR ${CMAKE_BINARY_DIR}/generated/lang)
set(TOVIX_MESSAGE_TABLE_OUTPUTS
  ${TOVIX_MESSAGE_TABLE_DIR}/MessageTableKeys.h
  ${TOVIX_MESSAGE_TABLE_DIR}/MessageTableRows.cpp)
add_custom_command(
  OUTPUT ${TOVIX_MESSAGE_TABLE_OUTPUTS}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/generate_message_table.py
          ${CMAKE_SOURCE_DIR}/game/lang/MessageRows.tsv ${TOVIX_MESSAGE_TABLE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/generate_message_table.py ${CMAKE_SOURCE_DIR}/game/lang/MessageRows.tsv
  COMMENT "Generating the built-in message tables"
  VERBATIM)
add_custom_target(tovix_message_table DEPENDS ${TOVIX_MESSAGE_TABLE_OUTPUTS})
target_sources(tovix_game PRIVATE ${TOVIX_MESSAGE_TABLE_OUTPUTS})
target_include_directories(tovix_game PUBLIC ${CMAKE_BINARY_DIR}/generated)
add_dependencies(tovix_game tovix_message_table)
