# The flattening proxy is checked under the views of the state panels too.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_ungroupproxymodel.cpp WITH_WIDGETS)
list(APPEND VELKOR_SPECIAL_TESTS tst_ungroupproxymodel)
