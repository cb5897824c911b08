# The workspace file's tests open many files through the whole main window, some
# of them oversized on purpose: they take longer than the default time-out allows
# on a busy machine.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_workspacefile.cpp TIMEOUT 600)
list(APPEND VELKOR_SPECIAL_TESTS tst_workspacefile)
# The locked station's tests open every window of the watch before, while and after
# the lock, through the whole main window.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_lockedstation.cpp TIMEOUT 600)
list(APPEND VELKOR_SPECIAL_TESTS tst_lockedstation)
