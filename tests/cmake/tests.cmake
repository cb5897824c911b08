# The station's own folders: no include runs upward between them. A check of the
# source tree, run here rather than at every build.
add_test(NAME tst_layering_tree
  COMMAND ${CMAKE_COMMAND} -DVELKOR_ROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake)
# The layering check run on a planted tree of the documented folder order.
add_test(NAME tst_layering
  COMMAND ${CMAKE_COMMAND} -DVELKOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/layering-tree
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayeringTest.cmake)
