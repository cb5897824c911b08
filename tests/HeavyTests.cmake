# The tests that take long, each with the processors it keeps busy (the test and
# the controller simulators, SMTP server, keyring or commands it starts): CTest
# then runs no more beside it than its -j allows.
#
# The rule: a heavy test's limit is four times its quiet time, at least 600 s. A
# machine busy with other work stretches a test well past its quiet time (the live
# display once took over 300 s alone at a load of 30 on 8 cores); the limit only
# turns a hang into a failure.
#
# CTest starts the longest first (their quiet time is their cost): a fresh clone
# has no timings of an earlier run, and a long suite started last would keep the
# other cores idle at the end of the run.
#
# The figure beside each test is not a limit but the quiet time it is computed
# from, in seconds: the sanitizer build's test run alone, at the highest priority,
# on 8 cores beside a load of 4-12 from other work, which comes close to a quiet
# machine; measured in December 2026, each again after a change that shortened it.
# The locked station, alarm log, report engine and secret store figures come from
# an earlier measurement beside a heavier load, and so lie above their quiet times.
#
# velkor_heavy_test(<test> <quiet seconds measured> <processors>)
function(velkor_heavy_test name quiet_seconds_measured processors)
  if(NOT TEST ${name})
    return()
  endif()
  math(EXPR limit "${quiet_seconds_measured} * 4")
  if(limit LESS 600)
    set(limit 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} PROCESSORS ${processors}
    COST ${quiet_seconds_measured})
endfunction()

# The whole main window, built for each row but where a function's rows leave it
# as they found it and share one. The workspace file's tests open many files
# through it, some oversized on purpose; reading and saving are two programs.
velkor_heavy_test(tst_livestatusdisplay 13 3)
velkor_heavy_test(tst_stationmodes 16 1)
velkor_heavy_test(tst_lockedstation 55 1)
velkor_heavy_test(tst_rights 10 1)
velkor_heavy_test(tst_mainwindow 15 1)
velkor_heavy_test(tst_workspacefile 63 1)
velkor_heavy_test(tst_workspacefilesaving 47 1)
velkor_heavy_test(tst_alarmlogwidget 70 1)
velkor_heavy_test(tst_reportengine 42 1)
velkor_heavy_test(tst_tautwiresetupdlg 10 2)
# Links against controller simulators, and the account command's slow hashing.
velkor_heavy_test(tst_client 19 2)
velkor_heavy_test(tst_controlunittwnc 7 2)
velkor_heavy_test(tst_accountcommand 10 2)
# On a private session bus with a keyring of their own.
velkor_heavy_test(tst_settingdlg 11 2)
velkor_heavy_test(tst_secretstore 15 2)
velkor_heavy_test(tst_configurationsecrets 15 2)
# These figures come from the sanitizer tree of a fresh clone's CI run on 8 cores,
# among the other tests (December 2026), and so lie above their quiet times. The
# pop-up's and the locked station's runs on a real X server keep it and the window
# manager busy beside the test.
velkor_heavy_test(tst_alarmpopupwindows 134 2)
velkor_heavy_test(tst_lockedstation_openbox 26 2)
velkor_heavy_test(tst_lockedstation_bare 24 2)
velkor_heavy_test(tst_alarmlogquery 47 1)
velkor_heavy_test(tst_startup 21 1)
velkor_heavy_test(tst_useradmindlg 19 1)
velkor_heavy_test(tst_commondlg_alarms 18 1)
velkor_heavy_test(tst_viewsettings 16 1)
