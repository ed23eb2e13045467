# Cross-compiles the whole program for 64-bit Windows: MinGW-w64 as for the
# core, with the static Qt that scripts/windows-qt builds once into a cache.
# Qt's own host tools (moc, uic, rcc) come from the installed Linux Qt.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The static Qt from scripts/windows-qt; -DMOSSVANE_WINDOWS_QT=<prefix> names
# another.
set(windows_qt ${MOSSVANE_WINDOWS_QT})
mossvane_windows_cache(windows_qt windows-qt mossvane-qt.stamp "The static Qt for Windows" "for some minutes")

list(APPEND CMAKE_FIND_ROOT_PATH ${windows_qt})
list(APPEND CMAKE_PREFIX_PATH ${windows_qt})
set(QT_HOST_PATH /usr CACHE PATH "The Linux Qt whose tools the build runs")
execute_process(COMMAND gcc -dumpmachine OUTPUT_VARIABLE host_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
# Debian keeps Qt's CMake files in its multiarch library folder.
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${host_multiarch}/cmake CACHE PATH "The Linux Qt's CMake packages")

# A build folder configured against another Qt forgets where it found that
# one's packages; the host tools' stay.
get_property(cached_variables GLOBAL PROPERTY CACHE_VARIABLES)
foreach(variable IN LISTS cached_variables)
  if(variable MATCHES "^Qt6.*_DIR$")
    string(FIND "${${variable}}" "${windows_qt}/" in_qt)
    string(FIND "${${variable}}" "${QT_HOST_PATH_CMAKE_DIR}/" in_host)
    if(NOT in_qt EQUAL 0 AND NOT in_host EQUAL 0)
      unset(${variable} CACHE)
    endif()
  endif()
endforeach()
