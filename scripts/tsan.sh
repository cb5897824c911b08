#!/usr/bin/env bash
# Builds every test whose code runs on several threads with ThreadSanitizer in
# build/tsan and runs them; any data race fails them. A test whose code gains a
# thread joins this list. A race planted in a posted job must be reported.
#   the scheduler, e-mail sending, the controller links and their units, the
#   registry; the log journals' replay, the log writers' thread, the clean-up, the
#   settings' writer; the thread that owns a connection and what runs on it (the
#   opening's upkeep, compaction and the index builder, the write-ahead log's owner,
#   the readers let go of a database taken away); the alarm, user-action and
#   voltage logs' readers and the print count; and in the window, the voltage
#   summaries and charts and the workspace read off the window's thread.
# Arguments are passed to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELKOR_TSAN_BUILD:-$root/build/tsan}
tests=(tst_timerunit tst_schedulerthread tst_sendemail tst_client tst_controlunit tst_controlunitqx tst_controlunittws
       tst_controlunittwnc tst_datacenter tst_logjournal tst_storedalarmrows tst_storeduseractions tst_databasefilewatch
       tst_logrowwriter tst_logretention tst_settingswriter tst_configuration
       tst_connectionthread tst_appdatabase tst_walowner tst_alarmlogreportrows tst_voltagelog tst_useractionlog
       tst_logtables tst_logupkeep
       tst_voltagediagrammsdlg tst_workspacefile tst_workspaceopening)
# The proof that the suppressions hide no race in a posted job or its answer: one
# program, a test for each side, each passing only when the race is reported.
planted=(tsan_planted_race_job tsan_planted_race_answer tsan_planted_race_here)

. "$root/scripts/compiler-cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKOR_TSAN=ON "${launcher[@]}"
cmake --build "$build" --target "${tests[@]}" tsan_planted_race velkor-controller-sim
checked=("${tests[@]}" "${planted[@]}")
regex="^($(IFS='|'; echo "${checked[*]}"))\$"
cd "$build"
"$root/scripts/loopback-only.sh" ctest --no-tests=error --output-on-failure -j"$(nproc)" -R "$regex" "$@"
