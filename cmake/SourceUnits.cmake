# Source files compiled several to a unit: most of a file's compile time is
# the headers it includes (the standard library's, the test framework's, the
# library's own), which a unit then handles once. Names private to a file
# (anonymous namespaces, statics) must therefore not repeat in another file
# that can share its unit: any other test file, or a file of the same folder
# of the library or the player.
#
#   tovix_make_units(<units_var> <alone_var> <prefix> <root> [ONE_FOLDER]
#                    [ALONE_IF_DEFINES] [OPTIMIZED <path>...]
#                    SOURCES <file>...)
#
# <units_var> gets the unit files, <alone_var> the sources that are compiled
# on their own; the target lists both and the sources. A file in a unit is
# marked a header there (editors still see it; its unit compiles it). Each unit includes its files by their path below <root>,
# which must be an include folder of the target, so that its text is the
# same in every checkout and ccache serves it from one clone to the next.
# ONE_FOLDER ends a unit where the folder changes, so that a folder whose
# files include the system's headers (the Windows back ends) shares no unit
# with portable code. ALONE_IF_DEFINES compiles a file that defines a macro
# on its own: its macro must neither reach the next file of a unit nor come
# after an earlier file of it already included the header it is meant for.
# OPTIMIZED names folders (with ONE_FOLDER) or files compiled on their own,
# below <root>, that hold the kernels every pixel or byte goes through: they
# are compiled at -O1 in a Debug build too (tovix_debug_o1 says why).
#
# Where a unit ends is decided by the names of its own files, not by a count
# from the start of the list (where a file added early would shift every
# later unit): a unit of at least four files ends at a file whose name's hash
# starts with 0, 4 or 8 (three in sixteen), or at sixteen files, and is named
# after its first file. A file added or removed then changes the unit it
# joins or leaves (now and then the next one too), and the others keep their
# text and need not compile again.

# The software drawing kernels, the data files' scrambling and the tools'
# coders run every pixel or byte through small calls that -O0 never
# inlines, each checked by the sanitizers: at -O0 they were nine tenths of a
# replay test's processor time, and a third to a half of the archive and
# game-data benchmarks' runs.
# At -O1 the sanitizers still check them. TOVIX_DEBUG_O1_KERNELS=OFF keeps
# them at the build's own level (to step through them line by line).
option(TOVIX_DEBUG_O1_KERNELS "Compile the drawing, scrambling and coding kernels at -O1 in Debug builds" ON)
set(TOVIX_DEBUG_O1 "$<$<AND:$<CONFIG:Debug>,$<BOOL:${TOVIX_DEBUG_O1_KERNELS}>>:-O1>")

# tovix_debug_o1(<target>...): the targets' own files, at -O1 in Debug.
function(tovix_debug_o1)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${TOVIX_DEBUG_O1})
  endforeach()
endfunction()

# The units and lone files of the OPTIMIZED paths, at -O1 in Debug. A path
# that names neither a folder of units nor a lone file (a file that joined a
# unit, a folder renamed) stops the configure rather than being dropped
# without a word.
function(tovix_optimize_paths root paths alone units unit_folders)
  set(optimized ${units})
  set(found ${unit_folders})
  foreach(source IN LISTS alone)
    file(RELATIVE_PATH relative ${root} ${source})
    get_filename_component(folder ${relative} DIRECTORY)
    if(folder IN_LIST paths OR relative IN_LIST paths)
      list(APPEND optimized ${source})
      list(APPEND found ${folder} ${relative})
    endif()
  endforeach()
  foreach(path IN LISTS paths)
    if(NOT path IN_LIST found)
      message(FATAL_ERROR "OPTIMIZED ${path}: no folder of units and no file compiled on its own below ${root}")
    endif()
  endforeach()
  if(optimized)
    set_source_files_properties(${optimized} PROPERTIES COMPILE_OPTIONS "${TOVIX_DEBUG_O1}")
  endif()
endfunction()

function(tovix_make_units units_var alone_var unit_prefix root)
  cmake_parse_arguments(PARSE_ARGV 4 UNITS "ONE_FOLDER;ALONE_IF_DEFINES" "" "OPTIMIZED;SOURCES")
  set(sources ${UNITS_SOURCES})
  list(SORT sources)
  set(unit_size_least 4)
  set(unit_size_limit 16)
  set(units)
  set(alone)
  set(members)
  set(optimized_units)
  set(optimized_folders)
  foreach(source IN LISTS sources)
    if(UNITS_ALONE_IF_DEFINES)
      file(STRINGS ${source} defines REGEX "^[ \t]*#[ \t]*define[ \t]")
      if(defines)
        list(APPEND alone ${source})
        continue()
      endif()
    endif()
    list(APPEND members ${source})
  endforeach()
  list(LENGTH members member_count)
  set(unit_text "")
  set(unit_count 0)
  set(index 0)
  foreach(source IN LISTS members)
    file(RELATIVE_PATH relative ${root} ${source})
    if(unit_count EQUAL 0)
      string(MAKE_C_IDENTIFIER "${relative}" unit_name)
    endif()
    string(APPEND unit_text "#include \"${relative}\"\n")
    math(EXPR unit_count "${unit_count} + 1")
    math(EXPR index "${index} + 1")
    string(MD5 name_hash "${relative}")
    string(SUBSTRING "${name_hash}" 0 1 hash_digit)
    set(unit_ends FALSE)
    if(index EQUAL member_count OR unit_count EQUAL unit_size_limit)
      set(unit_ends TRUE)
    elseif(unit_count GREATER_EQUAL unit_size_least AND hash_digit MATCHES "^[048]$")
      set(unit_ends TRUE)
    elseif(UNITS_ONE_FOLDER)
      list(GET members ${index} next_source)
      get_filename_component(folder ${source} DIRECTORY)
      get_filename_component(next_folder ${next_source} DIRECTORY)
      if(NOT folder STREQUAL next_folder)
        set(unit_ends TRUE)
      endif()
    endif()
    if(unit_ends)
      set(unit_file ${CMAKE_CURRENT_BINARY_DIR}/units/${unit_prefix}_${unit_name}.cpp)
      # Written only when its text changes, so a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${unit_file} CONTENT "${unit_text}" @ONLY)
      list(APPEND units ${unit_file})
      get_filename_component(unit_folder ${relative} DIRECTORY)
      if(unit_folder IN_LIST UNITS_OPTIMIZED)
        list(APPEND optimized_units ${unit_file})
        list(APPEND optimized_folders ${unit_folder})
      endif()
      set(unit_text "")
      set(unit_count 0)
    endif()
  endforeach()
  if(members)
    set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
  endif()
  tovix_optimize_paths("${root}" "${UNITS_OPTIMIZED}" "${alone}" "${optimized_units}" "${optimized_folders}")
  set(${units_var} ${units} PARENT_SCOPE)
  set(${alone_var} ${alone} PARENT_SCOPE)
endfunction()
