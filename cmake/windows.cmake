# Cross-compiles the whole program for 64-bit Windows: MinGW-w64 as for the
# core, with the static Qt that scripts/windows-qt builds once into a cache.
# Qt's own host tools (moc, uic, rcc) come from the installed Linux Qt.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

if(NOT MOSSVANE_WINDOWS_QT)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-qt --prefix
                  OUTPUT_VARIABLE MOSSVANE_WINDOWS_QT OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT EXISTS ${MOSSVANE_WINDOWS_QT}/mossvane-qt.stamp)
  message(FATAL_ERROR "The static Qt for Windows is not in ${MOSSVANE_WINDOWS_QT}; "
                      "scripts/deps --windows builds it (once, for some minutes)")
endif()
set(MOSSVANE_WINDOWS_QT ${MOSSVANE_WINDOWS_QT} CACHE PATH "The static Qt for Windows (scripts/windows-qt)")

list(APPEND CMAKE_FIND_ROOT_PATH ${MOSSVANE_WINDOWS_QT})
list(APPEND CMAKE_PREFIX_PATH ${MOSSVANE_WINDOWS_QT})
set(QT_HOST_PATH /usr CACHE PATH "The Linux Qt whose tools the build runs")
execute_process(COMMAND gcc -dumpmachine OUTPUT_VARIABLE host_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
# Debian keeps Qt's CMake files in its multiarch library folder.
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${host_multiarch}/cmake CACHE PATH "The Linux Qt's CMake packages")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOSSVANE_WINDOWS_QT)
