#pragma once

#include "base/comms/EnergizerCommand.h"
#include "base/sdk/DeviceData.h"

#include <QVector>

class Node;

// One wish of a relay rule: relay `relay` (0 to 7) of the I/O card at index
// `cardIndex` (its address - 1) should be `value` (0 or 1).
struct RelayRequest
{
    int cardIndex = 0;
    int relay = 0;
    int value = 0;

    bool operator==(const RelayRequest &other) const
    {
        return cardIndex == other.cardIndex && relay == other.relay && value == other.value;
    }
};

// The rules that tie an energizer-controller site's I/O cards to its energizers,
// kept as MapElement entries on the element tree (Node::relayMap of an energizer or
// of the site node, Node::inputMap of an I/O card):
// - relay rules drive a card's relays from alarm conditions of one energizer, or of
//   any enabled energizer of the site;
// - input rules turn a change of a card's inputs into zone commands for one
//   energizer, or, through the global entry (id 0), into the global on/off and
//   high/low-voltage command.
// The rules work on the site's two trees and give the register writes to send; the
// site unit decides when they run and sends them.
namespace IOCardRules {

// The alarm conditions a relay mask selects (bit c = condition c).
enum Condition {
    Panic = 0,
    MainsPresent = 1,   // mains present, i.e. no mains failure
    ZoneHiLo1 = 2,      // the zone 1 high/low code (1 is low voltage)
    Zone1On = 3,
    ZoneHiLo2 = 4,
    Zone2On = 5,
    SyncLoss = 6,
    Tamper = 7,
    Service = 8,
    GateAlarm = 9,
    FenceAlarm1 = 10,
    FenceAlarm2 = 11,
    CommsFail = 12,
    ConditionCount = 13,
};

// Devices a controller reports: energizers 1 to `energizers`, I/O cards 33 to
// 32 + `ioCards` (the counts of its last status frame).
struct ReportedCounts
{
    int energizers = 0;
    int ioCards = 0;

    bool covers(int address) const;
};

// Condition `condition` of an energizer's state row, from its stored record; -1 for
// a number outside the table.
int evalCondition(Node *row, int condition);
// 1 when the condition gives exactly 1 for any enabled row among the energizers
// the controller reports (the state node's first `energizers` children), else 0.
// Rows beyond them hold zeros, which would read as conditions met.
int anyEnergizerMeets(Node *stateNode, int condition, int energizers);

// The requests of one element node's relay list (an energizer's, or the site
// node's evaluated over the site's reported energizers), in list order.
QVector<RelayRequest> relayRequests(Node *node, ReportedCounts counts);

// The requests that a record of `stateNodeOrRow` (a state row) or a whole table
// (the site's state node) brings: for the table, the site node's own first, then
// those of every reported, enabled energizer with a relay list in address order.
QVector<RelayRequest> collectRelayRequests(Node *stateNodeOrRow, ReportedCounts counts);

// Applies the requests, later ones winning, to the relay bytes (output byte 3) of
// every enabled I/O card of the site and gives one write per card whose byte
// changed, in address order.
QVector<EnergizerFrame> applyRelayRequests(Node *stateNode, const QVector<RelayRequest> &requests);

// The input rules of an I/O card's element node for a change of its record from
// `oldRecord` to `newRecord` (its state row already holds the new one). Energizer
// entries update their energizer's output bytes and give a write when they
// changed; a global entry gives the address-0 GlobalEnerg write. In entry order.
QVector<EnergizerFrame> applyInputRules(Node *cardNode, const DeviceData &oldRecord,
                                        const DeviceData &newRecord, bool reverseLogic);

} // namespace IOCardRules
