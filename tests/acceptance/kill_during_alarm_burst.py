#!/usr/bin/env python3
"""The station killed (SIGKILL) while its sites raise and clear alarms as fast as they can.

A committed alarm row must survive: every row a reader saw before the kill is still
there, unchanged, and both databases pass their integrity check. The workspace file
is the one saved last, whole, and the station opens it again on restart, after which
it exits cleanly through File / Exit.
"""

import os
import sys
import threading
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_run import Failure, Station, check, sanitizer_reports, wait_until  # noqa: E402

# Script lines of one burst step per kind: raise alarms on several devices, then clear them.
BURST = {
    "qx5": ["alarm 1", "alarm 2", "alarm 3", "reset"],
    "tws": ["alarm 1", "alarm 3", "alarm 5", "reset"],
    "twnc": ["alarm 1", "alarm 2", "reset"],
}
ROWS_BEFORE_KILL = 12


def burst(station, stop):
    while not stop.is_set():
        for sim in station.simulators:
            for line in BURST[sim.kind]:
                sim.send(line)
        stop.wait(0.05)


def main():
    station = Station()
    try:
        station.prepare()
        with open(station.workspace, "rb") as f:
            saved = f.read()
        station.start_simulators()
        station.start_display()
        station.start()
        station.login()
        for sim in station.simulators:
            sim.wait_for(r"^hello ok")

        before = len(station.read_rows("logAlarm"))
        stop = threading.Event()
        driver = threading.Thread(target=burst, args=(station, stop), daemon=True)
        driver.start()
        try:
            seen = wait_until(lambda: (lambda rows: rows if len(rows) >= before + ROWS_BEFORE_KILL else None)(
                station.read_rows("logAlarm")), "alarm rows of the burst")
            seen_actions = station.read_rows("logUserAction")
            station.kill()
        finally:
            stop.set()
            driver.join()

        for name in ("velkor.db", "AppLog.db"):
            check(station.integrity(name) == ["ok"], "%s after the kill: %s" % (name, station.integrity(name)))
        after = station.read_rows("logAlarm")
        lost = [row for row in seen if row not in after]
        check(not lost, "alarm rows committed before the kill are gone: %s" % lost)
        lost_actions = [row for row in seen_actions if row not in station.read_rows("logUserAction")]
        check(not lost_actions, "user-action rows committed before the kill are gone: %s" % lost_actions)

        with open(station.workspace, "rb") as f:
            check(f.read() == saved, "the workspace file is not the one saved last")
        ElementTree.fromstring(saved)
        check(not os.path.exists(os.path.join(station.dir, "AutoSave.xml")),
              "an auto-save of an unchanged workspace was left behind")

        # Restarted, the station opens that file again and carries on.
        station.start()
        main_window = station.login()
        wait_until(lambda: station.window_name(main_window).endswith(station.workspace),
                   "the workspace file named in the title")
        for sim in station.simulators:
            sim.wait_for(r"^hello ok", times=2)
        # Nothing was changed, so Exit asks nothing.
        code = station.exit_through_file_menu()
        output = station.output()
        check(code == 0, "the station exited with %s:\n%s" % (code, output))
        check(not sanitizer_reports(output), "sanitizer reports:\n" + output)
        for name in ("velkor.db", "AppLog.db"):
            check(station.integrity(name) == ["ok"], "%s after the restart: %s" % (name, station.integrity(name)))
        final = station.read_rows("logAlarm")
        check(all(row in final for row in seen), "alarm rows lost over the restart")
        with open(station.workspace, "rb") as f:
            check(f.read() == saved, "the workspace file changed without a save")
        print("killed after %d alarm rows; all kept" % (len(seen) - before))
    finally:
        station.close()


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        sys.exit(1)
