# libvorbis and libvorbisfile, the decoder side only: nothing on Windows
# links the encoder (the test clips are made on the build machine).
deps_package_version(VORBIS_VERSION "${VORBIS_SOURCE}")
deps_make_list(_vorbis_files "${VORBIS_SOURCE}/lib/Makefile.am" libvorbis_la_SOURCES)
deps_make_list(_vorbisfile_files "${VORBIS_SOURCE}/lib/Makefile.am" libvorbisfile_la_SOURCES)
deps_sources(_vorbis_sources "${VORBIS_SOURCE}/lib" ${_vorbis_files})
deps_sources(_vorbisfile_sources "${VORBIS_SOURCE}/lib" ${_vorbisfile_files})

# The floating-point options libvorbis's configure chooses for Linux (and
# Debian's native package is built with): decoding then gives the same
# samples on both, so a game's mixed sound is equal natively and on Windows.
# __NO_MATH_INLINES is configure's own addition for this target, USE_MEMORY_H
# follows from its finding memory.h.
set(_vorbis_options -O2 -ffast-math -mno-ieee-fp -fsigned-char)
set(_vorbis_defines __NO_MATH_INLINES USE_MEMORY_H)

add_library(vorbis STATIC ${_vorbis_sources})
add_library(vorbisfile STATIC ${_vorbisfile_sources})
foreach(_lib vorbis vorbisfile)
  target_include_directories(${_lib} PUBLIC "${VORBIS_SOURCE}/include")
  target_link_libraries(${_lib} PUBLIC ogg)
  target_compile_options(${_lib} PRIVATE ${_vorbis_options})
  target_compile_definitions(${_lib} PRIVATE ${_vorbis_defines})
  deps_source_root(${_lib} "${VORBIS_SOURCE}/lib")
  # alloca comes from malloc.h, which os.h includes on Windows.
  deps_config_header(${_lib} ${DEPS_STANDARD_HEADERS} "#define HAVE_ALLOCA 1"
    "#define PACKAGE_VERSION \"@VORBIS_VERSION@\"" "#define VERSION \"@VORBIS_VERSION@\"")
endforeach()

install(TARGETS vorbis vorbisfile ARCHIVE DESTINATION lib)
install(FILES "${VORBIS_SOURCE}/include/vorbis/codec.h"
  "${VORBIS_SOURCE}/include/vorbis/vorbisfile.h" "${VORBIS_SOURCE}/include/vorbis/vorbisenc.h"
  DESTINATION include/vorbis)
deps_pkgconfig("${VORBIS_SOURCE}/vorbis.pc.in" vorbis VERSION "${VORBIS_VERSION}" VORBIS_LIBS -lm)
deps_pkgconfig("${VORBIS_SOURCE}/vorbisfile.pc.in" vorbisfile VERSION "${VORBIS_VERSION}")
