# The real program, started from a station folder of its own under Xvfb against the
# controller simulator and driven through its windows with xdotool. Python drivers;
# they need the program and its tools of this build. Each keeps about three
# processors busy (the station, the X server, the simulators). A driver waits for
# what the station shows, each wait up to VELKOR_ACCEPTANCE_DEADLINE (300 s); the
# run's limit only catches a driver that hangs. The operator's shift runs its second
# start under the openbox window manager, which scripts/install-deps.sh installs.
#
# Each driver's cost is the seconds it took in the sanitizer tree of a fresh clone's
# CI run on 8 cores (December 2026), so that CTest starts the operator's shift, the
# longest test of the run, first (see HeavyTests.cmake).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(driver kill_during_alarm_burst:7 operator_shift:149 damaged_conditions:20)
  string(REPLACE ":" ";" driver ${driver})
  list(GET driver 0 name)
  list(GET driver 1 seconds)
  add_test(NAME acceptance_${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${name}.py)
  set_tests_properties(acceptance_${name} PROPERTIES ENVIRONMENT "${VELKOR_TEST_ENV}" TIMEOUT 1800 PROCESSORS 3
                       COST ${seconds})
endforeach()
