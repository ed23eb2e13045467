# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, which std::thread needs). Programs are linked statically so that they
# run under wine without the compiler's DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# libz-mingw-w64-dev ships both libz.a and the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# mossvane_windows_cache(<var> <script> <stamp> <what> <how long>): sets var
# to the folder that scripts/<script> builds a library for Windows into, once,
# in a cache. The folder follows the version and the configure line, so it is
# asked for at every configure; a folder already in var is taken as it is.
function(mossvane_windows_cache var script stamp what how_long)
  set(prefix ${${var}})
  if(NOT prefix)
    execute_process(COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/${script} --prefix
                    OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT EXISTS ${prefix}/${stamp})
    message(FATAL_ERROR "${what} is not in ${prefix}; scripts/deps --windows builds it (once, ${how_long})")
  endif()
  set(${var} ${prefix} PARENT_SCOPE)
endfunction()

# The codec's suffix sort, libdivsufsort, from scripts/windows-divsufsort;
# -DMOSSVANE_WINDOWS_DIVSUFSORT=<prefix> names another build of it.
set(windows_divsufsort ${MOSSVANE_WINDOWS_DIVSUFSORT})
mossvane_windows_cache(windows_divsufsort windows-divsufsort mossvane-divsufsort.stamp "libdivsufsort for Windows"
                       "in seconds")
list(APPEND CMAKE_FIND_ROOT_PATH ${windows_divsufsort})

# A build folder that found another build of it forgets what it found there.
get_filename_component(divsufsort_cache ${windows_divsufsort} DIRECTORY)
get_property(cached_variables GLOBAL PROPERTY CACHE_VARIABLES)
foreach(variable IN LISTS cached_variables)
  string(FIND "${${variable}}" "${divsufsort_cache}/divsufsort-" in_cache)
  string(FIND "${${variable}}/" "${windows_divsufsort}/" in_current)
  if(in_cache EQUAL 0 AND NOT in_current EQUAL 0)
    unset(${variable} CACHE)
  endif()
endforeach()
