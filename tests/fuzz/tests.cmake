# Each libFuzzer target of tools/fuzz is built with clang by the build step
# (scripts/test.sh runs scripts/fuzz.sh --build after building this tree) and run
# here over a fixed number of inputs from its seeds; any finding fails its test.
# Select them with -R fuzz. The count bounds the work, not the time: a busy machine
# takes longer over the same inputs.
#
# The rule: a target's limit is four times its quiet time, at least the 300 s any
# test gets. The figure beside each target is not a limit but the quiet time it is
# computed from, in seconds: the target's run over its inputs on a quiet machine,
# measured in December 2026 when its number of inputs was chosen.
# It is also the test's cost, so that CTest starts the longer runs first.
# velkor_add_fuzz_test(<target> <runs> <quiet seconds measured>)
function(velkor_add_fuzz_test target runs quiet_seconds_measured)
  add_test(NAME ${target} COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh ${target})
  math(EXPR limit "${quiet_seconds_measured} * 4")
  if(limit LESS VELKOR_TEST_TIMEOUT)
    set(limit ${VELKOR_TEST_TIMEOUT})
  endif()
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "VELKOR_FUZZ_BUILD=${CMAKE_BINARY_DIR}/fuzz;VELKOR_FUZZ_RUNS=${runs};VELKOR_FUZZ_PREBUILT=1"
    TIMEOUT ${limit} COST ${quiet_seconds_measured})
endfunction()

# Inputs chosen for about half a minute each (the settings and map items build a
# whole site per input, some thousand times slower than the codecs).
velkor_add_fuzz_test(fuzz_reception 800000 55)
velkor_add_fuzz_test(fuzz_codec 600000 30)
velkor_add_fuzz_test(fuzz_message 70000 30)
velkor_add_fuzz_test(fuzz_utilities 90000 30)
velkor_add_fuzz_test(fuzz_settings 600 40)
velkor_add_fuzz_test(fuzz_mapitems 3000 30)
