#pragma once

#include "base/sdk/DeviceData.h"

#include <QByteArray>
#include <mutex>
#include <QString>

#include <vector>

// What a link knows of its controller's devices that callers read at any
// moment: the energizer controller's counts and whether its sweep completed.
struct LinkState
{
    int energizerCount = 0;
    int ioCardCount = 0;
    bool dataValid = false;
};

// One report of a link's I/O side, to be handed on as a signal by the client on
// its own thread. Each carries the link's state as it was when it was made, so
// that a receiver asking the client reads what it would have read then.
struct LinkEvent
{
    // Answered: the connection's first valid frame came; the reports of its
    // read follow.
    enum Kind : unsigned char { Status, Record, Table, ReadHandled, RawRead, Rejected, SweepStarted, Answered };

    Kind kind = Status;
    int status = 0;
    LinkState state;
    DeviceData record;
    DeviceDataVector table;
    QByteArray raw;
    QString text; // of a rejection, or the socket's own words on its error
    // A link's end (heartbeat, close, socket error): the text says who ended it
    // and why; the address and port are those the connection was made to.
    QString host;
    int port = 0;
};

// The reports of one piece of I/O work (one read, one timer, one command), in
// the order they were made, and the state after it.
struct LinkBatch
{
    std::vector<LinkEvent> events;
    LinkState state;
    // Counts the link's batches: a batch the client waited for may meet, among
    // the posted ones it publishes first, some that the link made after it.
    quint64 sequence = 0;
};

// Where the link thread leaves a client's batches: taken under the mutex, so
// that the batches' contents are ordered for the race checker too.
struct LinkInbox
{
    std::mutex mutex;
    std::vector<LinkBatch> batches;
    // Reports handed to the client and not yet published, wherever they wait:
    // here, or in the client's queue while its thread is busy (a slot that runs
    // a nested event loop takes new batches from here but publishes none).
    size_t events = 0;
};
