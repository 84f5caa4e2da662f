# libopusfile without its HTTP part (libopusurl): the player reads Opus
# files from memory and disk only.
file(STRINGS "${OPUSFILE_SOURCE}/package_version" _opusfile_version REGEX "^PACKAGE_VERSION=")
string(REGEX REPLACE "^PACKAGE_VERSION=\"?([^\"]*)\"?$" "\\1" OPUSFILE_VERSION "${_opusfile_version}")
deps_make_list(_opusfile_files "${OPUSFILE_SOURCE}/Makefile.am" libopusfile_la_SOURCES)
deps_sources(_opusfile_sources "${OPUSFILE_SOURCE}" ${_opusfile_files})

add_library(opusfile STATIC ${_opusfile_sources})
target_include_directories(opusfile PUBLIC "${OPUSFILE_SOURCE}/include")
target_link_libraries(opusfile PUBLIC opus ogg)
# configure's options for mingw: strict C89, with __STRICT_ANSI__ taken back
# for mingw-w64's headers.
target_compile_options(opusfile PRIVATE
  -std=c89 -pedantic -U__STRICT_ANSI__ -fvisibility=hidden -O2)
deps_source_root(opusfile "${OPUSFILE_SOURCE}")
deps_config_header(opusfile ${DEPS_STANDARD_HEADERS} "#define OP_HAVE_LRINTF 1"
  "#define _WIN32_WINNT 0x501" "#define _FILE_OFFSET_BITS 64"
  "#define SUPPORT_ATTRIBUTE_VISIBILITY_DEFAULT 1" "#define SUPPORT_FLAG_VISIBILITY 1"
  "#define PACKAGE_VERSION \"@OPUSFILE_VERSION@\"" "#define VERSION \"@OPUSFILE_VERSION@\"")

install(TARGETS opusfile ARCHIVE DESTINATION lib)
install(FILES "${OPUSFILE_SOURCE}/include/opusfile.h" DESTINATION include/opus)
deps_pkgconfig("${OPUSFILE_SOURCE}/opusfile.pc.in" opusfile
  PACKAGE_VERSION "${OPUSFILE_VERSION}" lrintf_lib "")
