# Installs the build into a scratch prefix and checks what a desktop needs: the two executables,
# the desktop entry naming the installed program and the icon it names.
# cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(entry "${PREFIX}/share/applications/corvane.desktop")
foreach(expected bin/Corvane bin/corvanectl share/applications/corvane.desktop
                 share/icons/hicolor/scalable/apps/corvane.svg)
  if(NOT EXISTS "${PREFIX}/${expected}")
    message(FATAL_ERROR "not installed: ${expected}")
  endif()
endforeach()
file(STRINGS "${entry}" exec REGEX "^Exec=")
file(STRINGS "${entry}" icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=Corvane" OR NOT icon STREQUAL "Icon=corvane")
  message(FATAL_ERROR "the desktop entry starts '${exec}' with '${icon}'")
endif()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND "${validate}" "${entry}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate refused the entry")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
