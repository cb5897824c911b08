# Fails when code of the base library includes a header of the GUI library or of
# Qt Widgets. Run by the build before the base library is compiled, and by hand:
#   cmake -DVELKOR_ROOT=<source dir> -P cmake/CheckLayering.cmake
# The folder lists are those of cmake/VelkorLayers.cmake.
if(NOT VELKOR_ROOT)
  get_filename_component(VELKOR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
include(${VELKOR_ROOT}/cmake/VelkorLayers.cmake)

string(REPLACE ";" "|" gui_pattern "${VELKOR_GUI_DIRS}")
set(violations)
foreach(dir ${VELKOR_BASE_DIRS})
  file(GLOB files ${VELKOR_ROOT}/${dir}/*.h ${VELKOR_ROOT}/${dir}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "\"(${gui_pattern})/[^/\"]+\"" OR line MATCHES "[<\"]QtWidgets/"
         OR line MATCHES "[<\"]QtPrintSupport/" OR line MATCHES "[<\"]QtCharts/")
        file(RELATIVE_PATH relative ${VELKOR_ROOT} ${file})
        string(STRIP "${line}" line)
        list(APPEND violations "${relative}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Base code includes GUI headers:\n  ${text}")
endif()
