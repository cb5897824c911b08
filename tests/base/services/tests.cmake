# Tests that talk to a real Secret Service: each runs on a private session bus with an
# unlocked GNOME Keyring of its own (tools/keyring-session.sh).
foreach(name tst_secretstore tst_configurationsecrets)
  velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/${name}.cpp
    COMMAND_PREFIX dbus-run-session -- ${CMAKE_SOURCE_DIR}/tools/keyring-session.sh
    TIMEOUT 60)
  list(APPEND VELKOR_SPECIAL_TESTS ${name})
endforeach()
# The forwarding tests start the log client as a process of its own.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_logforwarding.cpp)
add_dependencies(tst_logforwarding velkor-log-client)
list(APPEND VELKOR_SPECIAL_TESTS tst_logforwarding)
# The alarm log's queries walk a table of 22,000 rows in every order, twice each:
# a minute under the sanitizers on a quiet machine.
velkor_add_test(${CMAKE_CURRENT_LIST_DIR}/tst_alarmlogquery.cpp TIMEOUT 360)
list(APPEND VELKOR_SPECIAL_TESTS tst_alarmlogquery)
