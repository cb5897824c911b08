# Each libFuzzer target of tools/fuzz is built with clang by scripts/fuzz.sh and
# run for a bounded time; any finding fails its test. Select them with -R fuzz.
# The targets share one build tree and take turns building it: one that waits for
# another's build of the station's library (fuzz_settings, fuzz_mapitems) may wait
# minutes on a small machine, hence the long time-out.
# velkor_add_fuzz_test(<target> <seconds>)
function(velkor_add_fuzz_test target seconds)
  add_test(NAME ${target} COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh ${target})
  set_tests_properties(${target} PROPERTIES
    ENVIRONMENT "VELKOR_FUZZ_BUILD=${CMAKE_BINARY_DIR}/fuzz;VELKOR_FUZZ_SECONDS=${seconds}"
    TIMEOUT 1800)
endfunction()

velkor_add_fuzz_test(fuzz_reception 60)
velkor_add_fuzz_test(fuzz_codec 30)
velkor_add_fuzz_test(fuzz_message 30)
velkor_add_fuzz_test(fuzz_utilities 30)
velkor_add_fuzz_test(fuzz_settings 30)
velkor_add_fuzz_test(fuzz_mapitems 30)
