# The alarm-log model is checked under a table view too: a drag, a trough click and
# End land where the view shows them.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_alarmlogmodel.cpp WITH_WIDGETS)
list(APPEND VELKOR_SPECIAL_TESTS tst_alarmlogmodel)

# The alarm log's queries walk a table of 22,000 rows in every order, twice each:
# a minute under the sanitizers on a quiet machine.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_alarmlogquery.cpp TIMEOUT 360)
list(APPEND VELKOR_SPECIAL_TESTS tst_alarmlogquery)
