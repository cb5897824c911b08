#!/usr/bin/env python3
"""An operator's shift on the real station.

Alarms raised at the simulated sites reach the alarm log and the alert mail on a
real SMTP server; the operator confirms them on the pop-up; the alarm log and the
user-action log are printed to PDF; an action button on the map and a weekly
schedule entry send commands that reach the controllers; the link of one site
drops and comes back; in design mode the workspace is renamed and a fence line is
attached to a sector through the action manager; the workspace is saved under a
new name; the station exits
through File / Exit and, started again under a window manager (openbox), opens the
file saved last; there the operator locks the station, confirms an alarm and opens
the user-action log above the locked window, and unlocks it again. The databases
then pass their integrity check and hold every row the shift produced.
"""

import datetime
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from station_run import Failure, Station, check, sanitizer_reports, wait_until  # noqa: E402


def rows_where(station, table, predicate):
    return [row for row in station.read_rows(table) if predicate(row)]


def locked_watch(station, east):
    """Locked through the Service menu, the window takes the screen above every other;
    an alarm's pop-up comes above it and its OK confirms; the user-action log opens
    above it. Unlocked, the window is an ordinary one again and the log opens again."""
    def locked_window(locked):
        states = station.window_states(station.main)
        return all((state in states) == locked for state in ("_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"))

    def user_action_log_above():
        dialog = station.choose_from_menu(268, ("Down", "Return"), "^User action log$")
        wait_until(lambda: station.stacked_above(dialog, station.main), "the user-action log above the main window")
        width, height = station.window_size(dialog)
        station.click_to_close(dialog, width - 55, height - 22, "^User action log$")

    station.confirm_alarms()
    station.lock(True)
    wait_until(lambda: locked_window(True), "the locked window full screen above the others")
    east.send("alarm 4")
    raised = "Taut wire east: Sensor(East sensor 4) status: Alarm"
    wait_until(lambda: rows_where(station, "logAlarm", lambda row: row[2:4] == ("Taut wire east", "East sensor 4")
                                  and row[4] == "Alarm"), "the alarm row raised while locked")
    popup = station.find_window("^Alarm confirm$")
    wait_until(lambda: station.stacked_above(popup, station.main), "the alarm pop-up above the locked window")
    station.confirm_alarms()
    wait_until(lambda: rows_where(station, "logUserAction", lambda row: row[3] == "ConfirmAlarm" and raised in row[4]),
               "the confirmation of the alarm raised while locked")
    user_action_log_above()
    check(locked_window(True), "the user-action log took the lock's place: %s" % station.window_states(station.main))

    station.lock(False)
    wait_until(lambda: locked_window(False), "the unlocked window to leave the full screen")
    user_action_log_above()


def main():
    station = Station()
    try:
        smtp = station.start_smtp()
        # Weekly schedule entries for Fuel depot's energizer 1 that switch its zone 1 on
        # and off at every minute of the next eight: a command sent while the links are
        # still coming up is lost, so a slow start must still find one due once the
        # station is connected.
        now = datetime.datetime.now()
        minute = lambda n: (now + datetime.timedelta(minutes=n)).strftime("%H:%M")
        timer = "".join(
            '<Timer uuid="{d0e00000-0000-4000-8000-000a0000000%d}" name="Depot zone %d" active="1" '
            'siteUuid="{d0e00000-0000-4000-8000-000200000003}" devName="Fuel depot energizer 1" '
            'eqType="0x00" devNo="1" cmd="ActivateEnergZone1" from="%s" to="%s" dayMon="1" dayTue="1" '
            'dayWed="1" dayThu="1" dayFri="1" daySat="1" daySun="1"/>' % (k + 1, k + 1, minute(2 * k), minute(2 * k + 1))
            for k in range(4))
        last_command = (now + datetime.timedelta(minutes=7)).replace(second=0, microsecond=0)
        station.prepare(timers=timer, extra_settings=(
            "SmtpHost=127.0.0.1\nSmtpPort=%d\nSmtpContype=0\nSmtpAuth=false\n"
            "SmtpSender=palisor@example.org\nSmtpRecipients=guard@example.org\n" % smtp.port))
        station.start_simulators()
        station.start_display()
        station.start()
        station.login()
        # A first start, no window manager: the main window takes the screen by itself.
        wait_until(lambda: station.window_geometry(station.main) == (0, 0) + station.display.size,
                   "the main window to fill the screen at the first start")
        for sim in station.simulators:
            sim.wait_for(r"^hello ok")

        # Ports in the order of the demo workspace: North gate, Loading yard, Fuel depot,
        # Taut wire east, Taut wire north.
        north_gate, loading_yard, fuel_depot, east, north = station.simulators
        north_gate.send("alarm 2")
        east.send("alarm 3")
        north.send("alarm 1")
        expected_alarms = [
            ("North gate", "North gate energizer 2", "Sector1: Alarm", "Status is Critical"),
            ("Taut wire east", "East sensor 3", "Alarm", "change sensor status to Alarm"),
            ("Taut wire north", "North node 1: Ch1(N1 Ch1 S1)", "Alarm", "Sensor changed status to Alarm"),
        ]
        wait_until(lambda: all(any(row[2:] == alarm for row in station.read_rows("logAlarm"))
                               for alarm in expected_alarms), "the alarms in the alarm log")
        mail = wait_until(lambda: [m for m in smtp.mails() if "North gate energizer 2" in (m["body"] or "")],
                          "the alert mail of the fence alarm")[0]
        check(mail["subject"] == "Palisor state changed" and mail["to"] == ["guard@example.org"]
              and "status: Critical" in mail["body"], "alert mail: %s" % mail)

        station.find_window("^Alarm confirm$")
        station.confirm_alarms()
        confirmed = [row[4] for row in rows_where(station, "logUserAction", lambda row: row[3] == "ConfirmAlarm")]
        for text in ("North gate: Energizer(North gate energizer 2) status: Critical Sector1: Alarm",
                     "Taut wire east: Sensor(East sensor 3) status: Alarm",
                     "Taut wire north, North node 1: Ch1(N1 Ch1 S1) status: Alarm"):
            check(any(text in line for line in confirmed), "no confirmation of %r in %s" % (text, confirmed))

        # The alarm log printed to PDF: the bottom dock's Logs tab, the print preview
        # button of its panel, then Save as PDF in the preview.
        station.fit_main_window()
        station.click(station.main, 25, Station.HEIGHT - 44)
        station.click(station.main, 84, Station.HEIGHT - 260)
        printed = os.path.join(station.work, "alarm-log.pdf")
        station.print_to_pdf(printed)
        # One text line per table row, where its texts fit their columns; a longer one
        # (the source) is set smaller or over more lines, but always whole.
        lines = subprocess.run(["pdftotext", "-raw", printed, "-"], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        # A row read in its columns' order, whatever lines its longer texts took.
        flat = "".join("".join(lines).split())
        for site, source, reason, info in expected_alarms:
            check("".join((site + source + reason + info).split()) in flat,
                  "the printed alarm log lacks %s: %s: %s:\n%s" % (site, source, reason, "\n".join(lines)))

        # The user-action log printed to PDF: Service / Show user action log (its first
        # entry), the dialog's print preview button, then Close.
        dialog = station.choose_from_menu(268, ("Down", "Return"), "^User action log$")
        station.click(dialog, 53, 21)
        printed = os.path.join(station.work, "user-action-log.pdf")
        station.print_to_pdf(printed)
        width, height = station.window_size(dialog)
        station.click_to_close(dialog, width - 55, height - 22, "^User action log$")
        lines = subprocess.run(["pdftotext", "-raw", printed, "-"], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        check(any("ConfirmAlarm" in line and "North gate energizer 2" in line for line in lines)
              and any("Opening file" in line for line in lines),
              "the printed user-action log lacks the shift's actions:\n" + "\n".join(lines))

        # North gate's action button (zone 1 of its energizer 1) on the map, in run mode:
        # the command reaches the controller as a register write (function 16) and is
        # audited.
        def register_writes():
            return [line for line in north_gate.lines[writes_before:]
                    if line.startswith("recv ") and line.split()[2][14:16] == "10"]
        writes_before = len(north_gate.lines)
        station.click(station.main, 132, 538)
        wait_until(register_writes, "the zone command at the North gate controller")
        wait_until(lambda: rows_where(station, "logUserAction", lambda row: row[3:] == (
            "Energizer", "ActivateEnergZone1 North gate energizer 1 set to false")), "the command's audit row")
        station.confirm_alarms()

        # The scheduled command has fired: logged as the timer's and written to Fuel
        # depot's controller.
        wait_until(lambda: rows_where(station, "logAlarm", lambda row: row[2:4] == ("Fuel depot energizer 1", "Timer")
                                      and row[4].startswith("Triggered")), "the scheduled command")
        wait_until(lambda: any(line.startswith("recv ") and line.split()[2][14:16] == "10"
                               for line in fuel_depot.lines), "the scheduled command at Fuel depot's controller")

        # The link of one site drops: one alarm row and one pop-up line say so, and the
        # station is photographed; it connects again, one row says so, and it starts a
        # new voltage series for the site (a marker row).
        def markers():
            return rows_where(station, "logVoltage", lambda row: row[4] == 0)

        def link_rows(reason):
            return rows_where(station, "logAlarm", lambda row: row[2] == "Loading yard" and row[4] == reason)

        def clear_of_the_schedule():
            """Waits out the schedule's next command and its pop-up when it is due within
            30 s: keyboard work on the main window then has the time to itself."""
            due = datetime.datetime.now().replace(second=0, microsecond=0) + datetime.timedelta(minutes=1)
            if (due - datetime.datetime.now()).total_seconds() > 30 or due > last_command:
                return
            def scheduled_status():
                return rows_where(station, "logAlarm", lambda row: row[2:4] == ("Fuel depot", "Fuel depot energizer 1")
                                  and datetime.datetime.strptime(row[1].strip(), "%d.%m.%Y %H:%M:%S") >= due)
            wait_until(scheduled_status, "the status that the schedule's next command brings")
            station.find_window("^Alarm confirm$")
            station.confirm_alarms()

        markers_before = len(markers())
        loading_yard.send("drop")
        loading_yard.wait_for(r"^disconnected")
        lost = wait_until(lambda: link_rows("Link lost"), "the alarm row of the lost link")
        # Loading yard is the demo's second site, on its own loopback address.
        check(len(lost) == 1 and lost[0][3].startswith("Link %s:" % station.SITE_ADDRESSES[1]),
              "link-loss rows: %s" % lost)
        station.find_window("^Alarm confirm$")
        station.photograph("link-lost.png")
        loading_yard.wait_for(r"^hello ok", times=2)
        wait_until(lambda: len(markers()) > markers_before, "the marker row of the new connection")
        restored = wait_until(lambda: link_rows("Link restored"), "the alarm row of the link's return")
        # The controller's data follows its link: each of its four energizers is OK
        # again, with a line on the pop-up. The keyboard and mouse work below waits for
        # them, as a pop-up that opens meanwhile holds the station's input.
        def statuses_back():
            rows = rows_where(station, "logAlarm", lambda row: row[0] > restored[0][0] and row[2] == "Loading yard"
                              and row[5] == "Status is OK")
            return len({row[3] for row in rows}) == 4
        wait_until(statuses_back, "the statuses the returned link brings")
        station.find_window("^Alarm confirm$")
        check(len(link_rows("Link lost")) == 1, "link-loss rows: %s" % link_rows("Link lost"))

        # The link rows pass the Logs dock's filter: its panel prints what it shows,
        # and the print holds each stored row of the loss and the return once.
        station.confirm_alarms()
        clear_of_the_schedule()
        station.xdotool("windowfocus", "--sync", station.main)
        station.click(station.main, 84, Station.HEIGHT - 260)
        printed = os.path.join(station.work, "alarm-log-links.pdf")
        station.print_to_pdf(printed)
        lines = subprocess.run(["pdftotext", "-raw", printed, "-"], capture_output=True, text=True,
                               check=True).stdout.splitlines()
        for reason in ("Link lost", "Link restored"):
            shown = [line for line in lines if "Loading yard" in line and reason in line]
            stored = link_rows(reason)
            check(stored and len(shown) == len(stored), "the printed alarm log holds %d rows of %s, %d stored:\n%s"
                  % (len(shown), reason, len(stored), "\n".join(lines)))

        # In design mode (the file tool bar's Design mode, its warning answered) the
        # workspace is renamed through Workspace / Workspace setup, and fence4 is attached
        # as a visual action to Sector2 of North gate's energizer 1, chosen in the element
        # tree, through Alarms / Action manager; then back to run mode.
        station.confirm_alarms()
        station.click(station.main, 166, 39)
        station.answer("^Warning$")
        dialog = station.choose_from_menu(73, ("Down", "Down", "Return"), "^Workspace setup$")
        station.xdotool("windowfocus", "--sync", dialog)
        station.xdotool("key", "ctrl+a")
        station.xdotool("type", "--delay", "10", "Perimeter night")
        width, height = station.window_size(dialog)
        station.click_to_close(dialog, width - 138, height - 25, "^Workspace setup$")
        # A pop-up the dialog held back would take the keys below.
        station.confirm_alarms()
        # The renamed workspace stays in the tree: North gate is its ninth row. The keys
        # go to the tree, so they start well before the schedule's next command, whose
        # pop-up would take them.
        clear_of_the_schedule()
        # Without a window manager the keyboard may stay with no window once a dialog
        # has closed: the keys below would go nowhere.
        station.xdotool("windowfocus", "--sync", station.main)
        station.click(station.main, 1428, 372)
        station.xdotool("key", "Right", "Down", "Right", "Down", "Down")
        dialog = station.choose_from_menu(174, ("Up", "Return"), "^Action manager$")
        station.click(dialog, 112, 110)
        width, height = station.window_size(dialog)
        station.click_to_close(dialog, width - 138, height - 22, "^Action manager$")
        station.click(station.main, 166, 39)

        # File / Save as... (New is disabled in run mode, Save skipped: the third entry).
        saved_as = os.path.join(station.dir, "Shift.xml")
        dialog = station.choose_from_menu(16, ("Down", "Down", "Down", "Return"), "^Save File$")
        station.xdotool("windowfocus", "--sync", dialog)
        station.xdotool("type", "--delay", "10", saved_as)
        station.xdotool("key", "Return")
        wait_until(lambda: station.window_name(station.main).endswith(saved_as), "the new name in the title")
        with open(saved_as, "rb") as f:
            saved = f.read()
        root = ElementTree.fromstring(saved)
        names = {item.get("name") for item in root.iter("Item")} | {unit.get("name") for unit in root.iter("TWSensors")} \
            | {unit.get("name") for unit in root.iter("TWNC")}
        check({"North gate", "Loading yard", "Fuel depot", "Taut wire east", "Taut wire north"} <= names,
              "the saved workspace lacks sites: %s" % sorted(n for n in names if n))
        check("Perimeter night" in [w.get("name") for w in root.iter("Workplace")],
              "the renamed workspace is not saved: %s" % [w.get("name") for w in root.iter("Workplace")])
        fence4 = [item.get("uuid") for item in root.iter("Item") if item.get("name") == "fence4"]
        north_gate_site = next(item for item in root.iter("Item") if item.get("name") == "North gate"
                               and item.get("itemType") == "TalvikOrn")
        sector2 = north_gate_site.find("Energizer[@id='1']/Sector[@id='1']")
        check(sector2 is not None and fence4 and any(action.get("actRefObj") == fence4[0]
                                                      for action in sector2.iter("Action")),
              "fence4 is not an action of North gate energizer 1's Sector2")
        with open(station.workspace, "rb") as f:
            demo = ElementTree.fromstring(f.read())
        devices = lambda tree: [(site.get("name"), energizer.get("id"), energizer.get("name"), energizer.get("enable"),
                                 [sector.get("name") for sector in energizer.iter("Sector")])
                                for site in tree.iter("Item") if site.get("itemType") == "TalvikOrn"
                                for energizer in site.iter("Energizer")]
        check(devices(root) == devices(demo), "the sites' devices changed with the action manager")

        shift_alarms = station.read_rows("logAlarm")
        shift_actions = station.read_rows("logUserAction")
        code = station.exit_through_file_menu()
        output = station.output()
        check(code == 0, "the station exited with %s:\n%s" % (code, output))
        check(not sanitizer_reports(output), "sanitizer reports:\n" + output)

        # Started again, now under a window manager, it opens the file saved last; the
        # operator locks and unlocks the station there.
        station.display.start_window_manager(station.work)
        station.start()
        main_window = station.login()
        wait_until(lambda: station.window_name(main_window).endswith(saved_as), "the saved file reopened")
        for sim in station.simulators:
            sim.wait_for(r"^hello ok", times=3 if sim is loading_yard else 2)
        locked_watch(station, east)
        code = station.exit_through_file_menu()
        output = station.output()
        check(code == 0 and not sanitizer_reports(output), "the second run exited with %s:\n%s" % (code, output))
        with open(saved_as, "rb") as f:
            check(f.read() == saved, "the saved workspace changed without a save")

        for name in ("velkor.db", "AppLog.db"):
            check(station.integrity(name) == ["ok"], "%s: %s" % (name, station.integrity(name)))
        alarms = station.read_rows("logAlarm")
        actions = station.read_rows("logUserAction")
        check(all(row in alarms for row in shift_alarms), "alarm rows of the shift are gone")
        check(all(row in actions for row in shift_actions), "user-action rows of the shift are gone")
        closed = [row for row in actions if row[3:] == ("Application", "Application closed")]
        check(len(closed) == 2, "'Application closed' rows: %s" % closed)
        print("shift: %d alarm rows, %d user actions, %d mails" % (len(alarms), len(actions), len(smtp.mails())))
    finally:
        station.close()


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        sys.exit(1)
