# The Live2D layer's shader archives, one per hardware back end, packed into
# the library's text form when the library is built.
set(TOVIX_LIVE2D_SHADER_DIR ${CMAKE_BINARY_DIR}/generated/live2d)
set(TOVIX_LIVE2D_SHADER_OUTPUT ${TOVIX_LIVE2D_SHADER_DIR}/TvLive2DShaders.inc)
add_custom_command(
  OUTPUT ${TOVIX_LIVE2D_SHADER_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TOVIX_LIVE2D_SHADER_DIR}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/live2d/pack_shader_archives.py ${TOVIX_LIVE2D_SHADER_OUTPUT}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/live2d/pack_shader_archives.py ${CMAKE_SOURCE_DIR}/tools/fontimage/pack_builtin.py
  COMMENT "Packing the Live2D shader archives"
  VERBATIM)
add_custom_target(tovix_live2d_shaders DEPENDS ${TOVIX_LIVE2D_SHADER_OUTPUT})
target_include_directories(tovix PRIVATE ${TOVIX_LIVE2D_SHADER_DIR})
add_dependencies(tovix tovix_live2d_shaders)
set_source_files_properties(${CMAKE_SOURCE_DIR}/Source/Library/Main/model/TvLive2DCubism4.cpp
                            PROPERTIES OBJECT_DEPENDS ${TOVIX_LIVE2D_SHADER_OUTPUT})
