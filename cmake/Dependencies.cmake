# Third-party libraries: Debian's packages on Linux; on Windows static builds
# made from Debian's source packages by tools/build-deps-mingw.sh, cached
# outside the source tree.
add_library(tovix_deps INTERFACE)
add_library(tovix_gtest INTERFACE)
add_library(tovix_benchmark INTERFACE)

# In link order for the static Windows libraries.
set(TOVIX_DEP_LIBRARIES
  tiff jpeg png opusfile opus vorbisfile vorbis theoradec ogg z
  BulletDynamics BulletCollision LinearMath)

if(WIN32)
  # The script names its prefix by 12 hex digits of a hash over itself and its
  # build descriptions (tools/deps/): the sha256 of the `sha256sum` listing of
  # those files, formed here the same way. A prefix the script found is looked
  # up again when any of them changes, so a kept build folder never links what
  # an older script built.
  set(_deps_script ${CMAKE_SOURCE_DIR}/tools/build-deps-mingw.sh)
  file(GLOB _deps_descriptions RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tools/deps/*)
  list(SORT _deps_descriptions)
  set(_deps_listing)
  foreach(_file tools/build-deps-mingw.sh ${_deps_descriptions})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${_file})
    file(SHA256 ${CMAKE_SOURCE_DIR}/${_file} _file_hash)
    string(APPEND _deps_listing "${_file_hash}  ${_file}\n")
  endforeach()
  string(SHA256 _deps_hash "${_deps_listing}")
  string(SUBSTRING ${_deps_hash} 0 12 _deps_hash)
  set(_hex "[0-9a-f]")
  set(_script_prefix "-${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}$")
  if(TOVIX_DEPS_PREFIX MATCHES "${_script_prefix}" AND NOT TOVIX_DEPS_PREFIX MATCHES "-${_deps_hash}$")
    unset(TOVIX_DEPS_PREFIX CACHE)
  endif()
  if(NOT TOVIX_DEPS_PREFIX)
    execute_process(
      COMMAND bash ${CMAKE_SOURCE_DIR}/tools/build-deps-mingw.sh ${TOVIX_TRIPLE}
      OUTPUT_VARIABLE _deps_out
      RESULT_VARIABLE _deps_rc)
    if(NOT _deps_rc EQUAL 0)
      message(FATAL_ERROR "Building the Windows dependencies failed (${_deps_rc})")
    endif()
    string(STRIP "${_deps_out}" _deps_out)
    string(REGEX REPLACE ".*\n" "" _deps_out "${_deps_out}")
    set(TOVIX_DEPS_PREFIX "${_deps_out}" CACHE PATH "Prefix of the cross-built dependencies")
  endif()
  message(STATUS "Windows dependencies: ${TOVIX_DEPS_PREFIX}")
  target_include_directories(tovix_deps SYSTEM INTERFACE
    ${TOVIX_DEPS_PREFIX}/include ${TOVIX_DEPS_PREFIX}/include/opus ${TOVIX_DEPS_PREFIX}/include/bullet)
  target_link_directories(tovix_deps INTERFACE ${TOVIX_DEPS_PREFIX}/lib)
  target_link_libraries(tovix_deps INTERFACE ${TOVIX_DEP_LIBRARIES})
  target_include_directories(tovix_gtest SYSTEM INTERFACE ${TOVIX_DEPS_PREFIX}/include)
  target_link_directories(tovix_gtest INTERFACE ${TOVIX_DEPS_PREFIX}/lib)
  target_link_libraries(tovix_gtest INTERFACE gtest_main gtest)
  # ctest runs the Windows test program under 64-bit Wine with a virtual display.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tools/wine-run.sh CACHE FILEPATH "" FORCE)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOVIX_PKG REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg libtiff-4 ogg vorbis vorbisfile theoradec opus opusfile bullet
    freetype2 fontconfig libmpg123 libcurl openssl)
  target_link_libraries(tovix_deps INTERFACE PkgConfig::TOVIX_PKG)
  find_package(GTest REQUIRED)
  target_link_libraries(tovix_gtest INTERFACE GTest::gmock_main GTest::gmock GTest::gtest)
  if(TOVIX_BENCH)
    find_package(benchmark REQUIRED)
    target_link_libraries(tovix_benchmark INTERFACE benchmark::benchmark)
  endif()
endif()
