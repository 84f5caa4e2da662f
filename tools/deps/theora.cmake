# libtheoradec, the Theora decoder, with the x86 inline-assembly fragments
# configure turns on for both x86 targets.
deps_package_version(THEORA_VERSION "${THEORA_SOURCE}")
deps_make_list(_theora_files "${THEORA_SOURCE}/lib/Makefile.am" decoder_sources)
deps_make_list(_theora_x86_files "${THEORA_SOURCE}/lib/Makefile.am" decoder_x86_sources)
deps_sources(_theora_sources "${THEORA_SOURCE}/lib" ${_theora_files} ${_theora_x86_files})

add_library(theoradec STATIC ${_theora_sources})
target_include_directories(theoradec PUBLIC "${THEORA_SOURCE}/include")
target_link_libraries(theoradec PUBLIC ogg)
# configure's options for gcc; its -O3 comes before our -O2, which wins.
target_compile_options(theoradec PRIVATE
  -O2 -fforce-addr -fomit-frame-pointer -finline-functions -funroll-loops)
set(_theora_asm "#define OC_X86_ASM /**/")
if(DEPS_X86_64)
  list(APPEND _theora_asm "#define OC_X86_64_ASM /**/")
endif()
deps_source_root(theoradec "${THEORA_SOURCE}/lib")
deps_config_header(theoradec ${DEPS_STANDARD_HEADERS} ${_theora_asm}
  "#define PACKAGE_VERSION \"@THEORA_VERSION@\"" "#define VERSION \"@THEORA_VERSION@\"")

install(TARGETS theoradec ARCHIVE DESTINATION lib)
foreach(_h codec.h theora.h theoradec.h theoraenc.h)
  install(FILES "${THEORA_SOURCE}/include/theora/${_h}" DESTINATION include/theora)
endforeach()
deps_pkgconfig("${THEORA_SOURCE}/theoradec.pc.in" theoradec VERSION "${THEORA_VERSION}")
