#!/usr/bin/env python3
"""The real station started on damaged alarm-condition sources never supervises without
conditions.

Each case damages one source: a condition group of setting.ini that claims conditions
and holds none, or a defaults file that the XML gate refuses on a station with no
stored conditions. The station falls back (to the defaults file, or to its built-in
copy of the shipped conditions), says so in the alarm log on screen, and a fence alarm
raised by the controller simulator is logged at its level and shown on the pop-up.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_run import Station, Failure, check, sanitizer_reports, wait_until  # noqa: E402

CASES = [
    # (name, extra setting.ini text, DefaultParams.xml contents or None, words of the fallback row)
    ("damaged alarm group in setting.ini",
     "[AssignedAlarmCondition]\nAssignedAlarmCondition\\size=4\n", None,
     ("AssignedAlarmCondition", "is damaged", "DefaultParams.xml")),
    ("refused defaults file, no stored conditions",
     "", '<?xml version="1.0"?>\n<!DOCTYPE Defaults [<!ENTITY e "x">]>\n<Defaults/>\n',
     ("holds no group", "built-in copy")),
]

FENCE_ALARM = ("North gate", "North gate energizer 2", "Sector1: Alarm", "Status is Critical")


def run_case(name, settings, defaults, words):
    station = Station()
    try:
        station.prepare(extra_settings=settings)
        if defaults is not None:
            with open(os.path.join(station.dir, "DefaultParams.xml"), "w", encoding="utf-8") as f:
                f.write(defaults)
        station.start_simulators()
        station.start_display()
        station.start()
        station.login()
        north_gate = station.simulators[0]
        north_gate.wait_for(r"^hello ok")

        fallbacks = wait_until(lambda: [row for row in station.read_rows("logAlarm")
                                        if row[3] == "Settings" and row[5].startswith("Alarm conditions: ")],
                               "the fallback row in the alarm log")
        for word in words:
            check(any(word in row[5] for row in fallbacks), "%s: no %r in %s" % (name, word, fallbacks))

        north_gate.send("alarm 2")
        wait_until(lambda: any(row[2:] == FENCE_ALARM for row in station.read_rows("logAlarm")),
                   "the fence alarm in the alarm log")
        station.find_window("^Alarm confirm$")
        station.confirm_alarms()

        code = station.exit_through_file_menu()
        output = station.output()
        check(code == 0, "%s: the station exited with %s:\n%s" % (name, code, output))
        check(not sanitizer_reports(output), "%s: sanitizer reports:\n%s" % (name, output))
        print("%s: fell back (%d rows) and logged the fence alarm" % (name, len(fallbacks)))
    finally:
        station.close()


def main():
    for case in CASES:
        run_case(*case)


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        sys.exit(1)
