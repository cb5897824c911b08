# The alarm log's queries walk a table of 22,000 rows in every order, twice each:
# a minute under the sanitizers on a quiet machine.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_alarmlogquery.cpp TIMEOUT 360)
list(APPEND VELKOR_SPECIAL_TESTS tst_alarmlogquery)
