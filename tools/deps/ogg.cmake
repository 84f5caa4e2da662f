# libogg: the container layer every decoder here reads through.
deps_package_version(OGG_VERSION "${OGG_SOURCE}")
deps_make_list(_ogg_files "${OGG_SOURCE}/src/Makefile.am" libogg_la_SOURCES)
deps_sources(_ogg_sources "${OGG_SOURCE}/src" ${_ogg_files})
add_library(ogg STATIC ${_ogg_sources})
target_include_directories(ogg PUBLIC "${OGG_SOURCE}/include" "${CMAKE_BINARY_DIR}/include")
# configure's choice for gcc on a target it has no special case for.
target_compile_options(ogg PRIVATE -O2 -fsigned-char)
deps_source_root(ogg "${OGG_SOURCE}/src")
deps_config_header(ogg ${DEPS_STANDARD_HEADERS}
  "#define SIZEOF_INT 4" "#define SIZEOF_INT16_T 2" "#define SIZEOF_INT32_T 4"
  "#define SIZEOF_INT64_T 8" "#define SIZEOF_LONG 4" "#define SIZEOF_LONG_LONG 8"
  "#define SIZEOF_SHORT 2" "#define SIZEOF_UINT16_T 2" "#define SIZEOF_UINT32_T 4"
  "#define SIZEOF_UINT64_T 8" "#define SIZEOF_U_INT16_T 0" "#define SIZEOF_U_INT32_T 0"
  "#define PACKAGE_VERSION \"@OGG_VERSION@\"" "#define VERSION \"@OGG_VERSION@\"")

# The public type header: mingw-w64 has the C99 exact-width types, which
# configure picks first.
set(INCLUDE_INTTYPES_H 1)
set(INCLUDE_STDINT_H 1)
set(INCLUDE_SYS_TYPES_H 1)
set(SIZE16 int16_t)
set(USIZE16 uint16_t)
set(SIZE32 int32_t)
set(USIZE32 uint32_t)
set(SIZE64 int64_t)
set(USIZE64 uint64_t)
configure_file("${OGG_SOURCE}/include/ogg/config_types.h.in"
  "${CMAKE_BINARY_DIR}/include/ogg/config_types.h" @ONLY)

install(TARGETS ogg ARCHIVE DESTINATION lib)
install(FILES "${OGG_SOURCE}/include/ogg/ogg.h" "${OGG_SOURCE}/include/ogg/os_types.h"
  "${CMAKE_BINARY_DIR}/include/ogg/config_types.h" DESTINATION include/ogg)
deps_pkgconfig("${OGG_SOURCE}/ogg.pc.in" ogg VERSION "${OGG_VERSION}")
