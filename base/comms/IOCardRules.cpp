/*
 * Evaluates the rules between I/O cards and energizers in both directions. Towards the relays,
 * collectRelayRequests() goes from state rows to their element twins, relayRequests() turns masks
 * into requests, and applyRelayRequests() folds these into the cards' stored relay bytes. Towards
 * the energizers, applyInputRules() compares two records of a card and passes each map entry to
 * globalEntry() or energizerEntry(). The output bytes in the state rows are the shared state:
 * relay and zone rules start from them, store their result there and give a write only when it
 * differs, while the global command leaves them alone.
 */
#include "base/comms/IOCardRules.h"

#include "base/model/Node.h"
#include "base/sdk/IOCardDecoder.h"

namespace IOCardRules {

namespace {
using EnergizerCommand::setBit;
// Addresses count from 1 and child indexes from 0, so the I/O cards at 33 to 63 are children 32 to
// 62.
constexpr int LastEnergizer = 32;
constexpr int FirstIoCard = 33;
constexpr int LastIoCard = 63;
constexpr int RelayByte = 3;       // of an I/O-card row; of an energizer row: high voltage
constexpr int ZoneOnByte = 4;
constexpr int Relays = 8;
constexpr size_t RecordSize = 32;
constexpr int GlobalOnOffInput = 4; // input 5
constexpr int GlobalHiLoInput = 5;  // input 6

// The EnergParam each condition reads.
constexpr Velkor::EnergParam ConditionParams[ConditionCount] = {
    Velkor::Panic,        Velkor::MainsFail,  Velkor::ZoneHiLo_1, Velkor::FenceOnOff_1, Velkor::ZoneHiLo_2,
    Velkor::FenceOnOff_2, Velkor::SyncLoss,   Velkor::TmprSw,     Velkor::Service,      Velkor::GateAlarm,
    Velkor::FenceAlarm_1, Velkor::FenceAlarm_2, Velkor::ECommsFail,
};

// A zone's high/low code holds at 0 and 2 (not low voltage); every other
// condition holds when it is exactly 1.
bool conditionHolds(int condition, int value)
{
    if (condition == ZoneHiLo1 || condition == ZoneHiLo2)
        return value == 0 || value == 2;
    return value == 1;
}

int input(const DeviceData &record, int index)
{
    return getIOCardParam(record, Velkor::IOCardParam(Velkor::Input1 + index), RecordLayout::Station).toInt();
}

bool inputChanged(const DeviceData &oldRecord, const DeviceData &newRecord, int index)
{
    // The callee numbers inputs from 1 and takes the new record first, the reverse of this
    // helper's order.
    return ioCardInputChanged(newRecord, oldRecord, index + 1, RecordLayout::Station);
}

std::optional<EnergizerFrame> energizerEntry(Node *site, const MapElement &entry, const DeviceData &oldRecord,
                                             const DeviceData &newRecord, bool reverseLogic)
{
    // Only energizers keep zone switches; an entry naming an I/O card would write
    // zone bits into its relay byte.
    if (entry.id > LastEnergizer)
        return std::nullopt;
    // The map entry names a place in the element tree; the output bytes to change are in that
    // element's twin, its state row.
    const Node *element = site->child(entry.id - 1);
    Node *row = element ? element->twin : nullptr;
    if (!row || !row->enabled || row->outputState.size() <= ZoneOnByte)
        return std::nullopt;
    // Works on copies of the stored bytes, so zones that no changed input controls keep their last
    // commanded state, and a second entry for the same energizer builds on the first.
    unsigned char on = row->outputState[ZoneOnByte];
    unsigned char hv = row->outputState[RelayByte];
    bool used = false;
    for (int i = 0; i < Relays; ++i) {
        // Each input has its own action mask. With 0x5, actions 0 and 2 apply, so one input
        // switches both zones on or off together and leaves the high-voltage byte alone.
        const int actions = entry.codedValue[size_t(i)] & 0xFFFF;
        if (actions == 0)
            continue;
        const bool level = (input(newRecord, i) != 0) != reverseLogic;
        const bool changed = inputChanged(oldRecord, newRecord, i);
        for (int action = 0; action < 4; ++action) {
            if (!(actions & (1 << action)))
                continue;
            used = true;
            // Only a change of the input acts. An input that merely stays on does not undo a zone
            // command given since by other means.
            if (!changed)
                continue;
            // Bits 0 and 2 switch zone 1 and 2, bits 1 and 3 their high voltage.
            setBit(action % 2 == 0 ? on : hv, action / 2, level);
        }
    }
    if (!used)
        return std::nullopt;
    // Compared before the row is overwritten; afterwards the old bytes are gone and the difference
    // could not be seen.
    const bool differs = on != row->outputState[ZoneOnByte] || hv != row->outputState[RelayByte];
    row->outputState[ZoneOnByte] = on;
    row->outputState[RelayByte] = hv;
    if (!differs)
        return std::nullopt;
    return EnergizerFrame{entry.id, hv, on, 0};
}

std::optional<EnergizerFrame> globalEntry(const MapElement &entry, const DeviceData &oldRecord,
                                          const DeviceData &newRecord, bool reverseLogic)
{
    const bool onOffActs = entry.codedValue[GlobalOnOffInput] != 0
                           && inputChanged(oldRecord, newRecord, GlobalOnOffInput);
    const bool hiLoActs = entry.codedValue[GlobalHiLoInput] != 0
                          && inputChanged(oldRecord, newRecord, GlobalHiLoInput);
    if (!onOffActs && !hiLoActs)
        return std::nullopt;
    // Both halves always go out, also when only one input is mapped.
    const bool allOn = (input(newRecord, GlobalOnOffInput) != 0) != reverseLogic;
    const bool allHigh = (input(newRecord, GlobalHiLoInput) != 0) != reverseLogic;
    std::vector<unsigned char> unused(8, 0);
    return EnergizerCommand::apply(EnergizerCommand::Target::Site, 0, Velkor::GlobalEnerg,
                                   (allOn ? 3u : 0u) + (allHigh ? 12u : 0u), unused);
}
} // namespace

bool ReportedCounts::covers(int address) const
{
    // Each range is checked against its own count: with 2 I/O cards, addresses 33 and 34 are
    // covered and 35 is not. Address 0 never is.
    if (address >= 1 && address <= LastEnergizer)
        return address <= energizers;
    return address > LastEnergizer && address <= LastEnergizer + ioCards;
}

int evalCondition(Node *row, int condition)
{
    if (!row || condition < 0 || condition >= ConditionCount)
        return -1;
    // The table gives the mains failure field for MainsPresent, hence the inversion below. The
    // zone switches are reduced to 0 or 1, while the other values pass unchanged, since
    // conditionHolds() needs the full high/low code.
    const int value = row->energizerParam(ConditionParams[condition]).toInt();
    switch (condition) {
    case MainsPresent:
        return value == 0 ? 1 : 0;
    case Zone1On:
    case Zone2On:
        return value != 0 ? 1 : 0;
    default:
        return value;
    }
}

int anyEnergizerMeets(Node *stateNode, int condition, int energizers)
{
    const int rows = qMin(stateNode->childCount(), qMin(energizers, LastEnergizer));
    for (int i = 0; i < rows; ++i) {
        Node *row = stateNode->child(i);
        if (row->enabled && evalCondition(row, condition) == 1)
            return 1;
    }
    return 0;
}

QVector<RelayRequest> relayRequests(Node *node, ReportedCounts counts)
{
    QVector<RelayRequest> requests;
    if (!node)
        return requests;
    const bool siteWide = node->type == NodeType::Stage;
    Node *site = siteWide ? node : node->parent();
    Node *siteState = site ? site->twin : nullptr;
    Node *row = node->twin;
    // A site-wide rule needs the site's state node to search its rows; an energizer's rule needs
    // only its own row.
    if (!site || (siteWide ? !siteState : !row))
        return requests;
    for (const MapElement &entry : qAsConst(node->relayMap)) {
        if (entry.id < FirstIoCard || entry.id > LastIoCard)
            continue;
        const Node *card = site->child(entry.id - 1);
        if (!card || !card->enabled)
            continue;
        for (int relay = 0; relay < Relays; ++relay) {
            const int mask = entry.codedValue[size_t(relay)] & 0xFFFF;
            // Starts at 0 for each relay and stays 1 once a selected condition holds, so the last
            // request carries the OR of the mask. With mask 0x3, panic active and mains failed,
            // both requests have value 1. An empty mask gives no request and leaves the relay as
            // it is.
            int d = 0;
            for (int c = 0; c < ConditionCount; ++c) {
                if (!(mask & (1 << c)))
                    continue;
                // For a high/low code the site-wide value is 1 when some energizer is at low
                // voltage, so the condition holds only if none is, which includes a site with no
                // reported energizers.
                const int value = siteWide ? anyEnergizerMeets(siteState, c, counts.energizers) : evalCondition(row, c);
                if (conditionHolds(c, value))
                    d = 1;
                requests.append({entry.id - 1, relay, d});
            }
        }
    }
    return requests;
}

QVector<RelayRequest> collectRelayRequests(Node *stateNodeOrRow, ReportedCounts counts)
{
    auto energizerRequests = [counts](Node *row) {
        // Asked for every record: the row's own fields first, its place last.
        if (!row->enabled || !row->twin || row->twin->relayMap.isEmpty())
            return QVector<RelayRequest>();
        const int address = row->address();
        if (address > LastEnergizer || !counts.covers(address))
            return QVector<RelayRequest>();
        return relayRequests(row->twin, counts);
    };
    if (stateNodeOrRow->type != NodeType::Stage)
        return energizerRequests(stateNodeOrRow);
    // The site's requests go in first: where an energizer's rule drives the same relay, its later
    // request wins.
    QVector<RelayRequest> requests = relayRequests(stateNodeOrRow->twin, counts);
    const int rows = qMin(stateNodeOrRow->childCount(), LastEnergizer);
    for (int i = 0; i < rows; ++i)
        requests += energizerRequests(stateNodeOrRow->child(i));
    return requests;
}

QVector<EnergizerFrame> applyRelayRequests(Node *stateNode, const QVector<RelayRequest> &requests)
{
    QVector<EnergizerFrame> writes;
    if (requests.isEmpty())
        return writes;
    const int rows = qMin(stateNode->childCount(), LastIoCard);
    for (int i = FirstIoCard - 1; i < rows; ++i) {
        Node *card = stateNode->child(i);
        if (!card->enabled || card->outputState.size() <= RelayByte)
            continue;
        // Starting from the stored byte keeps relays without a request unchanged. From 0x01,
        // requests to clear relay 0 and set relay 2 give 0x04.
        unsigned char mask = card->outputState[RelayByte];
        for (const RelayRequest &request : requests)
            if (request.cardIndex == i)
                setBit(mask, request.relay, request.value != 0);
        if (mask == card->outputState[RelayByte])
            continue;
        // Stored along with the write, so the same requests give no second write next time.
        card->outputState[RelayByte] = mask;
        writes.append({i + 1, 0, mask, 0});
    }
    return writes;
}

QVector<EnergizerFrame> applyInputRules(Node *cardNode, const DeviceData &oldRecord, const DeviceData &newRecord,
                                        bool reverseLogic)
{
    QVector<EnergizerFrame> writes;
    Node *site = cardNode ? cardNode->parent() : nullptr;
    // Without a full earlier record there is no change to detect, so a card's first record
    // triggers nothing.
    if (!site || oldRecord.size() < RecordSize || newRecord.size() < RecordSize)
        return writes;
    for (const MapElement &entry : qAsConst(cardNode->inputMap)) {
        const std::optional<EnergizerFrame> write =
            entry.id == 0 ? globalEntry(entry, oldRecord, newRecord, reverseLogic)
                          : energizerEntry(site, entry, oldRecord, newRecord, reverseLogic);
        if (write)
            writes.append(*write);
    }
    return writes;
}

} // namespace IOCardRules
