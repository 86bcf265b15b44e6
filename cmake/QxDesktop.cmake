# Whether this build has the desktop half (Qt 6 Widgets and Svg, and libelf
# for the version records): QX_DESKTOP=ON requires it, OFF leaves it out,
# and unset builds it where its packages are found. Either way the
# configure step says in one line when the desktop half is left out, and
# why. Afterwards QX_DESKTOP is ON or OFF for the rest of the build.
set(QX_DESKTOP "" CACHE STRING
    "Build the desktop programs and their UI library: ON (required), OFF, or empty (where Qt 6 is found)")
set(qx_desktop_packages "qt6-base-dev qt6-svg-dev libelf-dev pkg-config")

if(NOT QX_DESKTOP STREQUAL "" AND NOT QX_DESKTOP)
  message(NOTICE "Desktop half left out: QX_DESKTOP=${QX_DESKTOP}")
  set(QX_DESKTOP OFF)
  return()
endif()

set(qx_desktop_components Widgets Svg DBus)
if(QX_BUILD_TESTS)
  list(APPEND qx_desktop_components Test)
endif()
find_package(Qt6 QUIET COMPONENTS ${qx_desktop_components})
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(QX_LIBELF QUIET libelf)
endif()

set(qx_desktop_missing)
foreach(component ${qx_desktop_components})
  if(NOT Qt6${component}_FOUND)
    list(APPEND qx_desktop_missing "Qt 6 ${component}")
  endif()
endforeach()
if(NOT QX_LIBELF_FOUND)
  list(APPEND qx_desktop_missing "libelf (pkg-config)")
endif()
list(JOIN qx_desktop_missing ", " qx_desktop_missing)

if(qx_desktop_missing STREQUAL "")
  set(QX_DESKTOP ON)
elseif(QX_DESKTOP)
  message(FATAL_ERROR "QX_DESKTOP=${QX_DESKTOP}, but the desktop half's ${qx_desktop_missing} are not found. "
                      "Install the Debian packages ${qx_desktop_packages} (bash scripts/setup.sh desktop), "
                      "or build without it: -DQX_DESKTOP=OFF.")
else()
  message(NOTICE "Desktop half left out: no ${qx_desktop_missing} "
                 "(Debian packages ${qx_desktop_packages}: bash scripts/setup.sh desktop)")
  set(QX_DESKTOP OFF)
endif()
