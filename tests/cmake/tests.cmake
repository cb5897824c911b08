# The layering check run on a planted tree of the documented folder order.
add_test(NAME tst_layering
  COMMAND ${CMAKE_COMMAND} -DVELKOR_SOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/layering-tree
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayeringTest.cmake)
