# libopus, floating-point build, as configure makes it: on x86_64 with the
# SSE/SSE2 code always on and the SSE4.1 code chosen at run time; on i686
# with no intrinsics (its default target, pentiumpro, has no SSE).
file(STRINGS "${OPUS_SOURCE}/package_version" _opus_version REGEX "^PACKAGE_VERSION=")
string(REGEX REPLACE "^PACKAGE_VERSION=\"?([^\"]*)\"?$" "\\1" OPUS_VERSION "${_opus_version}")

set(_opus_lists celt_sources.mk:CELT_SOURCES silk_sources.mk:SILK_SOURCES
  silk_sources.mk:SILK_SOURCES_FLOAT opus_sources.mk:OPUS_SOURCES
  opus_sources.mk:OPUS_SOURCES_FLOAT)
set(_opus_sse41_lists celt_sources.mk:CELT_SOURCES_SSE4_1 silk_sources.mk:SILK_SOURCES_SSE4_1)
if(DEPS_X86_64)
  list(APPEND _opus_lists celt_sources.mk:CELT_SOURCES_SSE celt_sources.mk:CELT_SOURCES_SSE2)
endif()
foreach(_kind _opus_lists _opus_sse41_lists)
  set(${_kind}_files)
  foreach(_entry IN LISTS ${_kind})
    string(REPLACE ":" ";" _entry "${_entry}")
    list(GET _entry 0 _mk)
    list(GET _entry 1 _var)
    deps_make_list(_files "${OPUS_SOURCE}/${_mk}" ${_var})
    deps_sources(_files "${OPUS_SOURCE}" ${_files})
    list(APPEND ${_kind}_files ${_files})
  endforeach()
endforeach()

set(_opus_config ${DEPS_STANDARD_HEADERS} "#define HAVE_LRINT 1" "#define HAVE_LRINTF 1"
  "#define OPUS_BUILD /**/" "#define VAR_ARRAYS 1" "#define restrict __restrict"
  "#define ENABLE_HARDENING 1"
  "#define PACKAGE_VERSION \"@OPUS_VERSION@\"" "#define VERSION \"@OPUS_VERSION@\"")
set(_opus_sources ${_opus_lists_files})
if(DEPS_X86_64)
  list(APPEND _opus_sources ${_opus_sse41_lists_files})
  # Only the SSE4.1 files are compiled for SSE4.1; the rest stays baseline
  # x86_64 and the run-time check picks the SSE4.1 functions.
  set_source_files_properties(${_opus_sse41_lists_files} PROPERTIES COMPILE_OPTIONS -msse4.1)
  list(APPEND _opus_config "#define CPU_INFO_BY_ASM 1" "#define OPUS_HAVE_RTCD 1"
    "#define OPUS_X86_MAY_HAVE_AVX 1" "#define OPUS_X86_MAY_HAVE_SSE 1"
    "#define OPUS_X86_MAY_HAVE_SSE2 1" "#define OPUS_X86_MAY_HAVE_SSE4_1 1"
    "#define OPUS_X86_PRESUME_SSE 1" "#define OPUS_X86_PRESUME_SSE2 1")
endif()

add_library(opus STATIC ${_opus_sources})
target_include_directories(opus PUBLIC "${OPUS_SOURCE}/include")
target_include_directories(opus PRIVATE "${OPUS_SOURCE}" "${OPUS_SOURCE}/celt"
  "${OPUS_SOURCE}/silk" "${OPUS_SOURCE}/silk/float" "${OPUS_SOURCE}/silk/fixed")
# _FORTIFY_SOURCE=0: opus adds =2 unless it is defined, and mingw-w64's
# fortify needs libssp at link time. configure's stack protector is off too.
target_compile_definitions(opus PRIVATE _FORTIFY_SOURCE=0)
target_compile_options(opus PRIVATE -O2 -fvisibility=hidden)
deps_source_root(opus "${OPUS_SOURCE}")
deps_config_header(opus ${_opus_config})

install(TARGETS opus ARCHIVE DESTINATION lib)
foreach(_h opus.h opus_multistream.h opus_types.h opus_defines.h opus_projection.h)
  install(FILES "${OPUS_SOURCE}/include/${_h}" DESTINATION include/opus)
endforeach()
deps_pkgconfig("${OPUS_SOURCE}/opus.pc.in" opus VERSION "${OPUS_VERSION}"
  PC_BUILD floating-point LIBM -lm)
