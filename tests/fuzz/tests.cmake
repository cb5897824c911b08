# The reception fuzz target is built with clang by scripts/fuzz.sh and run for
# about a minute; any finding fails the test. Select it alone with -R fuzz.
add_test(NAME fuzz_reception COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh)
set_tests_properties(fuzz_reception PROPERTIES
  ENVIRONMENT "VELKOR_FUZZ_BUILD=${CMAKE_BINARY_DIR}/fuzz;VELKOR_FUZZ_SECONDS=60"
  TIMEOUT 600)
