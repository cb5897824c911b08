#pragma once

#include <QByteArray>
#include <QtGlobal>

// The first 32 bytes of a write-ahead log, as SQLite writes them: which run of the
// log the frames after it belong to. SQLite starts the log again (from its first
// frame) after a checkpoint that wrote every frame back, adding one both to the
// checkpoint count and to the first salt and drawing a new second salt; a log made
// anew (its file removed or emptied while no connection held it) draws both salts
// at random and counts from zero. So the first salt less the checkpoint count stays
// the same through every restart of one log file: its lineage.
struct WalHeader
{
    static constexpr int size = 32;
    // A frame's own header, before its page.
    static constexpr int frameHeaderSize = 24;

    bool valid = false;
    quint32 pageSize = 0;
    quint32 checkpoints = 0;
    quint32 salt1 = 0;
    quint32 salt2 = 0;

    // `bytes` from the log's start; invalid when they are not a header SQLite would
    // read (another magic, a version it does not know, a wrong checksum).
    static WalHeader parse(const QByteArray &bytes);
    // Whether the frame header `frame` (the 24 bytes before a page) belongs to this
    // run of the log: SQLite reads no frame of another.
    bool ownsFrame(const QByteArray &frame) const;

    quint32 lineage() const { return salt1 - checkpoints; }
    bool sameRun(const WalHeader &other) const
    {
        return checkpoints == other.checkpoints && salt1 == other.salt1 && salt2 == other.salt2;
    }
};
