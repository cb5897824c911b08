-- The application database "velkor.db", built from this file at install time.
-- The station creates no table; it finds these with their initial rows.
--
-- The installed database holds the roles and their rights but no account: the
-- first account is created with a password chosen by whoever installs the station.

PRAGMA user_version = 1;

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
