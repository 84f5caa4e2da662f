# The built-in shader archives: TvShaderGenTool writes them into
# <build>/generated/shaders/TvShaderCodeBuiltIn.inc, which the back ends
# include (TvShaderArchive.h says what it holds). The tool runs on the build
# machine: natively it is this build's own; a cross build takes it from the
# native build (TOVIX_HOST_TOOLS, built first by tools/test.sh and
# tools/play.sh), as the sample game does.
set(TOVIX_SHADER_CODE_DIR ${CMAKE_BINARY_DIR}/generated/shaders)
set(TOVIX_SHADER_CODE_OUTPUT ${TOVIX_SHADER_CODE_DIR}/TvShaderCodeBuiltIn.inc)
file(MAKE_DIRECTORY ${TOVIX_SHADER_CODE_DIR})
# The thread-sanitizer build takes the native build's tool when there is one:
# built and run under that sanitizer, the tool alone would cost the build
# about a minute, for the same bytes.
set(host_shader_tool ${PROJECT_SOURCE_DIR}/build/native/tools/shadergen/TvShaderGenTool)
if(CMAKE_CROSSCOMPILING OR (TOVIX_TSAN AND EXISTS ${host_shader_tool}))
  set(TOVIX_HOST_TOOLS ${PROJECT_SOURCE_DIR}/build/native CACHE PATH "A native build whose tools build the sample game")
  set(shader_tool ${TOVIX_HOST_TOOLS}/tools/shadergen/TvShaderGenTool)
  set(shader_tool_target)
  if(NOT EXISTS ${shader_tool})
    message(FATAL_ERROR "The shader archives need the native build's TvShaderGenTool (${shader_tool}): "
                        "build the native preset first")
  endif()
else()
  set(shader_tool $<TARGET_FILE:TvShaderGenTool>)
  set(shader_tool_target TvShaderGenTool)
endif()
file(GLOB shader_tool_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/shadergen/*.cpp
     ${PROJECT_SOURCE_DIR}/tools/shadergen/*.h)
add_custom_command(
  OUTPUT ${TOVIX_SHADER_CODE_OUTPUT}
  COMMAND ${shader_tool} ${TOVIX_SHADER_CODE_OUTPUT}
  DEPENDS ${shader_tool_target} ${shader_tool} ${shader_tool_sources}
          ${PROJECT_SOURCE_DIR}/Source/Library/Main/graphics/TvShaderArchive.h
          ${PROJECT_SOURCE_DIR}/Source/Library/Main/graphics/TvShaderArchive3D.h
          ${PROJECT_SOURCE_DIR}/Source/Library/Main/graphics/TvShaderArchiveModel.h
          ${PROJECT_SOURCE_DIR}/Source/Library/Main/graphics/TvShaderArchiveModelD3D9.h
  COMMENT "Writing the built-in shader archives"
  VERBATIM)
add_custom_target(tovix_shader_code ALL DEPENDS ${TOVIX_SHADER_CODE_OUTPUT})
target_include_directories(tovix PRIVATE ${TOVIX_SHADER_CODE_DIR})
if(CMAKE_CROSSCOMPILING)
  # Natively the library needs no shaders (its tool links it, so it could
  # not wait for them either).
  add_dependencies(tovix tovix_shader_code)
endif()
