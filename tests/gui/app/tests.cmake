# The workspace file's tests open many files through the whole main window, some
# of them oversized on purpose: they take longer than the default time-out allows
# on a busy machine. Reading files and saving them are two programs, which CTest
# runs side by side.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_workspacefile.cpp TIMEOUT 600)
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_workspacefilesaving.cpp TIMEOUT 600)
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_workspaceopening.cpp TIMEOUT 600)
list(APPEND VELKOR_SPECIAL_TESTS tst_workspacefile tst_workspacefilesaving tst_workspaceopening)
# The locked station's tests open every window of the watch before, while and after
# the lock, through the whole main window.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_lockedstation.cpp TIMEOUT 600)
list(APPEND VELKOR_SPECIAL_TESTS tst_lockedstation)
# The same windows on a real X server, bare and under a window manager (openbox): a
# locked full-screen window on top, the windows over it and the alarm pop-up.
foreach(manager bare openbox)
  add_test(NAME tst_lockedstation_${manager}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/under_x.sh ${manager} $<TARGET_FILE:tst_lockedstation>
                   windowsAboveTheLockLeaveThePopupFree windowsOpenAtTheLockComeBack lockKeepsTheWindowAndItsDocks
                   alarmPopupStaysAboveTheLockedWindow unlockByAnotherUserContinuesAsThatUser
                   keysTypedAtTheLoginNeverReachThePopup loginOpensOffThePopupsButtons)
  set_tests_properties(tst_lockedstation_${manager} PROPERTIES ENVIRONMENT "${VELKOR_TEST_ENV}" TIMEOUT 600
                       SKIP_RETURN_CODE 77)
endforeach()
# The alarm pop-up among the station's windows, keys typed into them and the window
# manager's stacking: only a real X server under a window manager (openbox) has
# them, so the test runs there alone and is skipped where neither is installed.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_alarmpopupwindows.cpp TIMEOUT 600
                COMMAND_PREFIX ${CMAKE_CURRENT_SOURCE_DIR}/support/under_x.sh openbox)
set_tests_properties(tst_alarmpopupwindows PROPERTIES SKIP_RETURN_CODE 77)
# The pop-up's place over a dialog on a smaller screen, where the room beside the
# dialog is scarce.
add_test(NAME tst_alarmpopupwindows_1280x800
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/support/under_x.sh openbox $<TARGET_FILE:tst_alarmpopupwindows>
                 popupKeepsOffTheDialogWorkedIn)
set_tests_properties(tst_alarmpopupwindows_1280x800 PROPERTIES
                     ENVIRONMENT "${VELKOR_TEST_ENV};VELKOR_X_SCREEN=1280x800x24" TIMEOUT 600 SKIP_RETURN_CODE 77)
list(APPEND VELKOR_SPECIAL_TESTS tst_alarmpopupwindows tst_alarmpopupwindows_1280x800)
