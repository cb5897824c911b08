-- The application database "velkor.db", built from this file at install time.
-- The station creates no table; it finds these with their initial rows.
--
-- The installed database holds the roles and their rights but no account: the
-- first account is created with a password chosen by whoever installs the station.

-- 1: accounts and rights; 2: the three logs.
PRAGMA user_version = 2;

-- A committed log row must survive a power cut without holding writers up.
PRAGMA journal_mode = WAL;

-- One row per account. The user administration addresses the columns by position,
-- so their order is fixed.
CREATE TABLE users (
    id_user   INTEGER PRIMARY KEY,
    "user"    TEXT    NOT NULL UNIQUE CHECK ("user" <> ''),  -- compared exactly, never trimmed
    password  TEXT    NOT NULL,                            -- password hash, never the password
    active    INTEGER NOT NULL DEFAULT 0,                  -- 1: the account may log in
    role_id   INTEGER NOT NULL DEFAULT 0,                  -- 0 Installer, 1 Administrator, 2 Operator
    role_text TEXT
);

-- One row per role, numbered 1 to N without gaps: the rights grid writes its n-th
-- row back to id_right n. Every access names the columns; a right is held when
-- its column is 1.
CREATE TABLE rights (
    id_right             INTEGER PRIMARY KEY,
    role_id              INTEGER NOT NULL,
    role_text            TEXT,
    edit_workspace       INTEGER NOT NULL DEFAULT 0,
    clear_log            INTEGER NOT NULL DEFAULT 0,
    edit_users           INTEGER NOT NULL DEFAULT 0,
    send_command         INTEGER NOT NULL DEFAULT 0,
    connect_visual_alarm INTEGER NOT NULL DEFAULT 0,
    orn_setup            INTEGER NOT NULL DEFAULT 0,
    timers_setup         INTEGER NOT NULL DEFAULT 0,
    voltage_diagramms    INTEGER NOT NULL DEFAULT 0,
    sensors_setup        INTEGER NOT NULL DEFAULT 0,
    lock_screen          INTEGER NOT NULL DEFAULT 0
);

INSERT INTO rights (id_right, role_id, role_text,
                    edit_workspace, clear_log, edit_users, send_command, connect_visual_alarm,
                    orn_setup, timers_setup, voltage_diagramms, sensors_setup, lock_screen)
VALUES (1, 0, 'Installer',     1, 1, 1, 1, 1, 1, 1, 1, 1, 1),
       (2, 1, 'Administrator', 1, 1, 1, 1, 1, 0, 1, 1, 0, 1),
       (3, 2, 'Operator',      0, 0, 0, 1, 0, 0, 0, 1, 0, 0);

-- The alarm log, newest first by key. The alarm panel's model and filter address the
-- columns by position, so their order is fixed. AUTOINCREMENT because the midnight
-- clean-up resets the table's row in sqlite_sequence, so that keys restart after the
-- highest one left. The stamp is "dd.MM.yyyy hh:mm:ss " (with the final blank).
CREATE TABLE logAlarm (
    "key"    INTEGER PRIMARY KEY AUTOINCREMENT,
    datetime TEXT,
    site     TEXT,
    source   TEXT,   -- the device, or "Timer" for a scheduled command
    reason   TEXT,
    info     TEXT
);

-- The audit log of user actions; columns addressed by position, key as for logAlarm.
CREATE TABLE logUserAction (
    "key"    INTEGER PRIMARY KEY AUTOINCREMENT,
    datetime TEXT,   -- "dd.MM.yyyy hh:mm:ss "
    "user"   TEXT,   -- the name accepted by the start-up login
    subject  TEXT,
    info     TEXT
);

-- The alarm panel asks for a window of days and orders by time: its stamp read year
-- first is indexed (the same expression as the station's queries, so that they use
-- it), which the clean-up's comparison uses too; ordered by a text column over a wide
-- window, it reads that column's index, an empty text for none. The user-action log
-- is read whole, newest first by its stamp (which its clean-up compares too) or
-- ordered by a text column through that column's index, an empty text for none.
CREATE INDEX logUserAction_stamp ON logUserAction ((substr(datetime, 7, 4) || '-' || substr(datetime, 4, 2) || '-' ||
                                                    substr(datetime, 1, 2) || ' ' || substr(datetime, 12, 8)));
CREATE INDEX logUserAction_byUser ON logUserAction (ifnull("user", ''));
CREATE INDEX logUserAction_bySubject ON logUserAction (ifnull(subject, ''));
CREATE INDEX logUserAction_byInfo ON logUserAction (ifnull(info, ''));
CREATE INDEX logAlarm_stamp ON logAlarm ((substr(datetime, 7, 4) || '-' || substr(datetime, 4, 2) || '-' ||
                                          substr(datetime, 1, 2) || ' ' || substr(datetime, 12, 8)));
CREATE INDEX logAlarm_bySite ON logAlarm (ifnull(site, ''));
CREATE INDEX logAlarm_bySource ON logAlarm (ifnull(source, ''));
CREATE INDEX logAlarm_byReason ON logAlarm (ifnull(reason, ''));
CREATE INDEX logAlarm_byInfo ON logAlarm (ifnull(info, ''));

-- Fence voltages: three sample rows per energizer reading, and marker rows
-- (energizer_no 0, voltage 0, sector 0) when a site's link comes up, breaks or goes.
-- Every access names the columns. The stamp is "yyyy-MM-dd hh:mm:ss", so text order
-- is time order.
CREATE TABLE logVoltage (
    "key"        INTEGER PRIMARY KEY AUTOINCREMENT,
    datetime     TEXT,
    voltage      REAL,     -- six significant digits; 0 in a marker row
    sector       INTEGER,  -- -1 battery, 0 fence zone 1 output, 1 fence zone 2 output
    energizer_no INTEGER,  -- the energizer's address 1 to 32; 0 marks a marker row
    orn          TEXT      -- the host of the site's controller: the site's identity
);

-- Charts read one site over a span of days.
CREATE INDEX logVoltage_site_time ON logVoltage (orn, datetime);
-- Summaries aggregate a month of one site's samples, close to a million rows at a
-- site with 32 energizers: this index holds every column they read, in the order
-- they group by, so they neither visit the table nor sort.
CREATE INDEX logVoltage_site_summary ON logVoltage (orn, sector, energizer_no, datetime, voltage);
-- The clean-up drops the rows older than a day count; it uses this index when it
-- compares the stamp as text with the cut-off stamp (datetime < cut-off).
CREATE INDEX logVoltage_time ON logVoltage (datetime);

-- How far each journal of log rows the database did not take at first is stored:
-- the journal's file name, the byte offset its stored lines end at and the bytes just
-- before that offset, written in the transaction that stores the rows.
CREATE TABLE journalProgress (
    journal TEXT PRIMARY KEY,
    done    INTEGER NOT NULL,
    tail    BLOB NOT NULL
);

-- The lock's refused log-ins for each system account the station runs under (its
-- user id): how many in a row and when the last was refused (milliseconds since
-- the epoch), so that a restart goes on waiting.
CREATE TABLE unlockBackOff (
    account     TEXT PRIMARY KEY,
    failures    INTEGER NOT NULL,
    lastRefused INTEGER NOT NULL
);

-- The station's own record of when it stored the rows of its logs, so that the
-- clean-up never rests on the wall clock alone: the time the station has counted
-- (milliseconds, on the boot clock of boot `bootId`, read `bootMs` then, with the
-- monotonic clock beside it reading `monotonicMs`) ...
CREATE TABLE retentionClock (
    id          INTEGER PRIMARY KEY CHECK (id = 1),
    bootId      TEXT NOT NULL,
    bootMs      INTEGER NOT NULL,
    counted     INTEGER NOT NULL,
    monotonicMs INTEGER
);
-- ... and, at most once an hour, each log's highest key with the count of then.
CREATE TABLE retentionMarks (
    log        TEXT NOT NULL,
    counted    INTEGER NOT NULL,
    highestKey INTEGER NOT NULL,
    PRIMARY KEY (log, counted)
);
