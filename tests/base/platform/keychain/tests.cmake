# Tests that talk to a real Secret Service: each runs on a private session bus with an
# unlocked GNOME Keyring of its own (tools/keyring-session.sh).
foreach(name tst_secretstore)
  velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
    COMMAND_PREFIX dbus-run-session -- ${CMAKE_SOURCE_DIR}/tools/keyring-session.sh
    TIMEOUT 60)
  list(APPEND VELKOR_SPECIAL_TESTS ${name})
endforeach()
