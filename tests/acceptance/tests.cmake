# The real program, started from a station folder of its own under Xvfb against the
# controller simulator and driven through its windows with xdotool. Python drivers;
# they need the program and its tools of this build. Each keeps about three
# processors busy (the station, the X server, the simulators). A driver waits for
# what the station shows, each wait up to VELKOR_ACCEPTANCE_DEADLINE (300 s); the
# run's limit only catches a driver that hangs. The operator's shift runs its second
# start under the openbox window manager, which scripts/install-deps.sh installs.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(name kill_during_alarm_burst operator_shift damaged_conditions)
  add_test(NAME acceptance_${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${name}.py)
  set_tests_properties(acceptance_${name} PROPERTIES ENVIRONMENT "${VELKOR_TEST_ENV}" TIMEOUT 1800 PROCESSORS 3)
endforeach()
