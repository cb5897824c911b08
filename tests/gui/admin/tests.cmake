# The settings dialog keeps the SMTP password in a real Secret Service: it runs on a
# private session bus with an unlocked GNOME Keyring of its own
# (tools/keyring-session.sh).
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_settingdlg.cpp
  COMMAND_PREFIX dbus-run-session -- ${CMAKE_SOURCE_DIR}/tools/keyring-session.sh
  TIMEOUT 120)
list(APPEND VELKOR_SPECIAL_TESTS tst_settingdlg)
