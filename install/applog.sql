-- The log database "AppLog.db" of a log object built without a file name, built
-- from this file at install time. The program creates no table; it finds these.

PRAGMA user_version = 1;

-- A committed log row must survive a power cut without holding writers up.
PRAGMA journal_mode = WAL;

-- One row per entry. The insert names eventType, source and message only; the time
-- is the local time at which the row was written.
CREATE TABLE Log (
    id          INTEGER PRIMARY KEY,
    logDateTime TEXT    NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')),
    eventType   INTEGER NOT NULL,
    source      TEXT,
    message     TEXT
);

-- The read-backs sort on logDateTime, newest first; scanning this index backwards
-- also puts rows of the same second newest first.
CREATE INDEX LogByTime ON Log (logDateTime);

CREATE VIEW LogView AS
    SELECT logDateTime, source, message FROM Log;

-- One summary per day and device. The day is "yyyy-MM-dd"; a sample that came
-- through the log has an empty site. The saving updates a day's row in place
-- through the unique key.
CREATE TABLE Telemetry (
    id          INTEGER PRIMARY KEY,
    logDateTime TEXT    NOT NULL,
    site        TEXT    NOT NULL DEFAULT '',
    eqType      INTEGER NOT NULL,
    devNo       INTEGER NOT NULL,
    count       INTEGER NOT NULL DEFAULT 1,
    battery_min REAL,
    battery_max REAL,
    battery_avg REAL,
    output1_min INTEGER,
    output1_max INTEGER,
    output1_avg INTEGER,
    output2_min INTEGER,
    output2_max INTEGER,
    output2_avg INTEGER,
    UNIQUE (logDateTime, site, eqType, devNo)
);
