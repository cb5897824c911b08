# The station's folders by library, each list from the bottom up: a folder may
# include headers of its own folder and of the folders listed before it, never of
# one listed after it (cmake/CheckLayering.cmake, run by the tests, fails otherwise).
#
# The base library links no Qt Widgets: our SMTP and secret-store layers, the
# device vocabulary, the parameter codec, the site tree and models, the station's
# files, the text log and the clocks, e-mail, the settings, the database (its
# opening, watch, upkeep and the threads that own a connection), the log tables, the
# alarm log, the user-action log, accounts and rights, links and control units with
# their registry, router and scheduler.
set(VELKOR_BASE_DIRS
  base/platform/smtp
  base/platform/keychain
  base/vocabulary
  base/sdk
  base/model
  base/files
  base/diagnostics
  base/mail
  base/settings
  base/database
  base/logtables
  base/alarmlog
  base/useractionlog
  base/admin
  base/comms)
# The GUI library on top: the report engine, what every dialog shares (Prompt and
# the windows shown above the others, the widget set, the table delegates, the
# signed-in user's rights, report printing, the site trees and their live views),
# the property browser, the map, the property panel, the common and schedule
# dialogs, the log panels with the status bar's word on storage, device set-up, the
# administration dialogs, the alarms' sound, map blinking and e-mail, and the main
# window with the classes that do its work.
set(VELKOR_GUI_DIRS
  gui/platform/report
  gui/stationwindows
  gui/widgets
  gui/delegates
  gui/session
  gui/printing
  gui/siteviews
  gui/platform/propertybrowser
  gui/map
  gui/properties
  gui/dialogs
  gui/logs
  gui/setup
  gui/admin
  gui/alerting
  gui/app)
