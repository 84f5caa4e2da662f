# The answers libtiff's CMake configure finds on our two mingw-w64 targets,
# loaded as its initial cache (`cmake -C`, tools/build-deps-mingw.sh) so that
# its thirty-odd checks are not compiled and linked again on every cold build
# (they made nine tenths of its configure's processor time). Each entry is
# the one the check writes, under the check's own name, so configure skips it
# and goes on exactly as if it had run: the same config headers, compiler
# options, sources and pkg-config file come out.
#
# They hold for Debian 12's mingw-w64 (gcc 12) and libjpeg-turbo 2.1; the only
# answer that differs between the two targets is the size of size_t, chosen by
# DEPS_CPU (x86_64 or x86), given before this file on the command line.

if(DEPS_CPU STREQUAL "x86_64")
  set(_size_t 8)
elseif(DEPS_CPU STREQUAL "x86")
  set(_size_t 4)
else()
  message(FATAL_ERROR "tiff-checks.cmake: DEPS_CPU must be x86_64 or x86, not '${DEPS_CPU}'")
endif()

# deps_check(<variable> <value>): a check's result as the check caches it
# (1 when found, empty when not).
macro(deps_check variable value)
  set(${variable} "${value}" CACHE INTERNAL "Initial answer of ${variable}")
endmacro()

# Warning options (cmake/CompilerChecks.cmake): all taken by gcc.
foreach(_flag Wall Winline Wformat_security Wpointer_arith Wdisabled_optimization
              Wno_unknown_pragmas fstrict_aliasing)
  deps_check(C_FLAG_${_flag} 1)
endforeach()
# The linker takes a version script (cmake/LinkerChecks.cmake).
deps_check(HAVE_LD_VERSION_SCRIPT 1)

# Headers (cmake/IncludeChecks.cmake, and the ones check_type_size looks at).
foreach(_header ASSERT_H FCNTL_H IO_H STRINGS_H SYS_TIME_H SYS_TYPES_H UNISTD_H STDINT_H STDDEF_H)
  deps_check(HAVE_${_header} 1)
endforeach()

# Symbols (cmake/SymbolChecks.cmake): mingw-w64 has getopt and setmode, no mmap.
deps_check(HAVE_GETOPT 1)
deps_check(HAVE_DECL_OPTARG 1)
deps_check(HAVE_MMAP "")
deps_check(HAVE_SETMODE 1)

# size_t (cmake/TypeSizeChecks.cmake): check_type_size keeps the result of
# its compile as HAVE_<variable> and the size as <variable>.
deps_check(HAVE_SIZEOF_SIZE_T TRUE)
deps_check(SIZEOF_SIZE_T ${_size_t})

# libjpeg-turbo 2.1 has no 8/12-bit dual mode (cmake/JPEGCodec.cmake).
deps_check(HAVE_JPEGTURBO_DUAL_MODE_8_12 "")

# OpenGL headers (cmake/OpenGLChecks.cmake; the viewer that uses them is not
# built, but tif_config.h records them).
deps_check(HAVE_GL_GL_H 1)
deps_check(HAVE_GL_GLU_H 1)
foreach(_header GL_GLUT_H GLUT_GLUT_H OPENGL_GL_H OPENGL_GLU_H)
  deps_check(HAVE_${_header} "")
endforeach()

# pow is in the C library (cmake/FindCMath.cmake).
deps_check(CMath_HAVE_LIBC_POW 1)
