# Fails when an include runs upward between the station's folders: a file includes
# a header of a folder listed after its own in cmake/VelkorLayers.cmake (the base
# folders first, then the GUI folders, each from the bottom up), or base code
# includes a header of Qt Widgets, PrintSupport or Charts. Run by the tests
# (tst_layering_tree) and by hand:
#   cmake -DVELKOR_ROOT=<source dir> -P cmake/CheckLayering.cmake
if(NOT VELKOR_ROOT)
  get_filename_component(VELKOR_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
include(${VELKOR_ROOT}/cmake/VelkorLayers.cmake)

set(order ${VELKOR_BASE_DIRS} ${VELKOR_GUI_DIRS})
list(LENGTH VELKOR_BASE_DIRS base_count)
set(violations)
set(index 0)
foreach(dir ${order})
  file(GLOB files ${VELKOR_ROOT}/${dir}/*.h ${VELKOR_ROOT}/${dir}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      set(upward)
      if(line MATCHES "\"([^\"]+)/[^/\"]+\"")
        list(FIND order "${CMAKE_MATCH_1}" target)
        if(target GREATER index)
          set(upward "${CMAKE_MATCH_1} is above ${dir}")
        endif()
      endif()
      if(index LESS base_count AND (line MATCHES "[<\"]QtWidgets/" OR line MATCHES "[<\"]QtPrintSupport/"
                                    OR line MATCHES "[<\"]QtCharts/"))
        set(upward "a widget module in the base library")
      endif()
      if(upward)
        file(RELATIVE_PATH relative ${VELKOR_ROOT} ${file})
        string(STRIP "${line}" line)
        list(APPEND violations "${relative}: ${line} (${upward})")
      endif()
    endforeach()
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Includes that run upward (folder order: cmake/VelkorLayers.cmake):\n  ${text}")
endif()
