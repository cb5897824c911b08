# The forwarding tests start the log client as a process of its own.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_logforwarding.cpp)
add_dependencies(tst_logforwarding velkor-log-client)
list(APPEND VELKOR_SPECIAL_TESTS tst_logforwarding)
