# The real program, started from a station folder of its own under Xvfb against the
# controller simulator and driven through its windows with xdotool. Python drivers;
# they need the program and its tools of this build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(name kill_during_alarm_burst operator_shift damaged_conditions)
  add_test(NAME acceptance_${name} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${name}.py)
  set_tests_properties(acceptance_${name} PROPERTIES ENVIRONMENT "${VELKOR_TEST_ENV}" TIMEOUT 600)
endforeach()
