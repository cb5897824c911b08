/*
 * Exercises the rules that tie energizers and I/O cards together, in both directions. Energizer
 * records go through collectRelayRequests, which turns mapped conditions into relay requests, and
 * applyRelayRequests, which merges these into the cards' relay bytes and returns frames for what
 * changed. Card records go through applyInputRules, which compares an old and a new record and
 * switches the mapped energizers. The tests build a fresh RuleSite, put mappings on the elements
 * of the site tree and record bits on the rows of the state tree, then check the frames and the
 * stored output bytes.
 */
#include "base/comms/IOCardRules.h"
#include "base/model/Node.h"

#include <QtTest>

#include <memory>

using IOCardRules::ReportedCounts;

Q_DECLARE_METATYPE(QVector<EnergizerFrame>)

namespace {

// An energizer-controller site's two trees as the site item builds them: site
// node and state node, 32 energizers and 31 I/O cards, every device enabled.
struct RuleSite
{
    // Links the two trees pairwise through twin, which lets a test put a mapping on an element and
    // pass the matching row to the rules. Addresses 1 to 32 become energizers and 33 to 63 cards.
    RuleSite()
    {
        site->type = NodeType::Stage;
        state->type = NodeType::Stage;
        site->twin = state.get();
        state->twin = site.get();
        for (int address = 1; address <= 63; ++address) {
            auto *element = new Node(QString::number(address), site.get());
            element->type = address <= 32 ? NodeType::Energizer : NodeType::IOCard;
            auto *row = new Node(QString::number(address), state.get());
            row->type = NodeType::DeviceState;
            // Byte 0 of a record is the device's address; cardRecord fills it the same way.
            row->deviceData[0] = static_cast<unsigned char>(address);
            element->twin = row;
            row->twin = element;
        }
    }
    // Children are added in address order starting at 1, so address n sits at index n - 1. Address
    // 0 has no child here.
    Node *element(int address) const { return site->child(address - 1); }
    Node *row(int address) const { return state->child(address - 1); }
    // The card's relay byte, or an energizer's high-voltage flags.
    unsigned char &byte3(int address) const { return row(address)->outputState[3]; }
    // Zone on/off bits, bit 0 for zone 1 and bit 1 for zone 2. Returned by reference so that a
    // test can preset the state.
    unsigned char &byte4(int address) const { return row(address)->outputState[4]; }

    std::unique_ptr<Node> site = std::make_unique<Node>(QStringLiteral("site"));
    std::unique_ptr<Node> state = std::make_unique<Node>(QStringLiteral("site"));
};

// The relay is counted from 0, and bit n of the mask selects condition n. relayEntry(33, 0, 1 <<
// 2) therefore ties the first relay of card 33 to condition 2.
MapElement relayEntry(int card, int relay, int conditionMask)
{
    MapElement entry;
    entry.id = quint16(card);
    entry.codedValue[size_t(relay)] = conditionMask;
    return entry;
}

// The input is counted from 0, while the tests' remarks count from 1: index 1 is input 2. An
// energizer address of 0 makes a global entry.
MapElement inputEntry(int energizer, int input, int actions)
{
    MapElement entry;
    entry.id = quint16(energizer);
    entry.codedValue[size_t(input)] = actions;
    return entry;
}

// A state row's record bits for the conditions the tests use.
void setPanic(Node *row, bool on)
{
    row->deviceData[6] = on ? (row->deviceData[6] | 0x04) : (row->deviceData[6] & ~0x04);
}
void setFenceAlarm1(Node *row, bool on)
{
    row->deviceData[12] = on ? (row->deviceData[12] | 0x80) : (row->deviceData[12] & ~0x80);
}
// The code must lie between 0 and 3; a larger one would spill into the other bits of byte 13, such
// as the zone 1 on/off bit 0x80.
void setZone1HiLo(Node *row, int code)
{
    row->deviceData[13] = static_cast<unsigned char>((row->deviceData[13] & ~0x03) | code);
}

// The inputs sit in byte 4, bit 0 being input 1. The other bytes stay zero apart from the address.
DeviceData cardRecord(int address, unsigned char inputs)
{
    DeviceData record(32, 0);
    record[0] = static_cast<unsigned char>(address);
    record[4] = inputs;
    return record;
}

QStringList describe(const QVector<EnergizerFrame> &frames)
{
    QStringList all;
    for (const EnergizerFrame &f : frames)
        all << QStringLiteral("(%1, %2, %3, %4)").arg(f.address).arg(f.hvlv).arg(f.onoff).arg(f.clearAlrm);
    return all;
}

// The energizer count comes first, then the card count.
const ReportedCounts allReported{32, 31};

} // namespace

class TestEnergizerRules : public QObject
{
    Q_OBJECT

private slots:
    void conditionTable_data();
    void conditionTable();
    void relayFollowsAnyOfItsConditions();
    void zoneHiLoCondition_data();
    void zoneHiLoCondition();
    void siteWideZoneHiLoHoldsWhenNoEnergizerIsLow();
    void siteWideConditionsCountReportedEnergizersOnly_data();
    void siteWideConditionsCountReportedEnergizersOnly();
    void energizerMappingOverridesTheSite();
    void higherEnergizerOverridesLowerOne();
    void entriesThatDriveNothing_data();
    void entriesThatDriveNothing();
    void singleRecordTakesOnlyItsEnergizer();
    void unreportedOrDisabledEnergizersGiveNoRequests();
    void unchangedRelayByteSendsNothing();
    void inputSwitchesMappedZone_data();
    void inputSwitchesMappedZone();
    void otherInputLeavesRuleAlone();
    void inputEntriesOutsideTheEnergizersAreSkipped();
    void globalEntry_data();
    void globalEntry();
    void globalEntryWithoutChangeOrMappingIsSkipped();
};

// Each row sets one byte of an otherwise zero record. Mains present is inverted: a clear bit gives
// 1. The zone codes come back as they are, so code 3 gives 3 and not 1.
void TestEnergizerRules::conditionTable_data()
{
    QTest::addColumn<int>("condition");
    QTest::addColumn<int>("recordByte");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("expected");
    QTest::newRow("panic") << 0 << 6 << 0x04 << 1;
    QTest::newRow("mains present") << 1 << 4 << 0x00 << 1;
    QTest::newRow("mains failed") << 1 << 4 << 0x01 << 0;
    QTest::newRow("zone 1 code 3") << 2 << 13 << 0x03 << 3;
    QTest::newRow("zone 1 on") << 3 << 13 << 0x80 << 1;
    QTest::newRow("zone 2 code 1") << 4 << 20 << 0x01 << 1;
    QTest::newRow("zone 2 off") << 5 << 20 << 0x00 << 0;
    QTest::newRow("gate alarm") << 9 << 5 << 0x01 << 1;
    QTest::newRow("fence alarm 2") << 11 << 19 << 0x80 << 1;
    QTest::newRow("service") << 8 << 8 << 0x80 << 1;
    // A condition number outside the table gives -1, which differs from 0, a condition that does
    // not hold.
    QTest::newRow("no such condition") << 13 << 4 << 0xFF << -1;
    QTest::newRow("negative condition") << -1 << 4 << 0xFF << -1;
}

void TestEnergizerRules::conditionTable()
{
    QFETCH(int, condition);
    QFETCH(int, recordByte);
    QFETCH(int, bits);
    QFETCH(int, expected);
    RuleSite s;
    s.row(2)->deviceData[size_t(recordByte)] = static_cast<unsigned char>(bits);
    QCOMPARE(IOCardRules::evalCondition(s.row(2), condition), expected);
}

// Ties one relay to panic (bit 0) and fence alarm 1 (bit 10) and follows it through being set,
// repeated and cleared.
void TestEnergizerRules::relayFollowsAnyOfItsConditions()
{
    RuleSite s;
    s.element(3)->relayMap = {relayEntry(33, 0, (1 << 0) | (1 << 10))};
    setFenceAlarm1(s.row(3), true);

    const QVector<RelayRequest> requests = IOCardRules::collectRelayRequests(s.row(3), allReported);
    // One request per set condition bit; the last carries the OR of them.
    QCOMPARE(requests, (QVector<RelayRequest>{{32, 0, 0}, {32, 0, 1}}));
    // Two requests for the same relay end in one frame, and the later request decides. The
    // requests name the card by index, 32, while the frame uses its address, 33.
    QCOMPARE(describe(IOCardRules::applyRelayRequests(s.state.get(), requests)), QStringList{"(33, 0, 1, 0)"});
    QCOMPARE(int(s.byte3(33)), 1);
    // The bit is set already: nothing more goes out.
    QVERIFY(IOCardRules::applyRelayRequests(s.state.get(), requests).isEmpty());

    setFenceAlarm1(s.row(3), false);
    const auto cleared = IOCardRules::collectRelayRequests(s.row(3), allReported);
    QCOMPARE(describe(IOCardRules::applyRelayRequests(s.state.get(), cleared)), QStringList{"(33, 0, 0, 0)"});
}

// Only the low bit of the code matters to the relay: odd codes mean low voltage and clear it, even
// codes set it.
void TestEnergizerRules::zoneHiLoCondition_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("relay");
    QTest::newRow("code 0") << 0 << 1;
    QTest::newRow("code 1 is low voltage") << 1 << 0;
    QTest::newRow("code 2") << 2 << 1;
    QTest::newRow("code 3") << 3 << 0;
}

void TestEnergizerRules::zoneHiLoCondition()
{
    QFETCH(int, code);
    QFETCH(int, relay);
    RuleSite s;
    s.element(7)->relayMap = {relayEntry(40, 4, 1 << 2)};
    setZone1HiLo(s.row(7), code);
    IOCardRules::applyRelayRequests(s.state.get(), IOCardRules::collectRelayRequests(s.row(7), allReported));
    // Relay index 4 is bit 4 of the byte, so an expected 1 reads as 1 << 4 = 16.
    QCOMPARE(int(s.byte3(40)), relay << 4);
}

// For the whole site this condition is not an OR over the energizers: a single enabled one at low
// voltage is enough to clear the relay.
void TestEnergizerRules::siteWideZoneHiLoHoldsWhenNoEnergizerIsLow()
{
    RuleSite s;
    s.site->relayMap = {relayEntry(35, 0, 1 << 2)};
    auto pass = [&s] {
        IOCardRules::applyRelayRequests(s.state.get(), IOCardRules::collectRelayRequests(s.state.get(), allReported));
        return int(s.byte3(35));
    };
    // Code 2 is even and so not low voltage, and the other rows still hold code 0, so the relay is
    // set.
    setZone1HiLo(s.row(4), 2);
    QCOMPARE(pass(), 1);
    setZone1HiLo(s.row(9), 1);
    QCOMPARE(pass(), 0);
    // A disabled energizer does not count.
    s.row(9)->setEnabled(false);
    QCOMPARE(pass(), 1);
}

// Address 0 means that no record gets the panic and zone bits.
void TestEnergizerRules::siteWideConditionsCountReportedEnergizersOnly_data()
{
    QTest::addColumn<int>("condition");
    QTest::addColumn<int>("address"); // of the energizer whose record is set
    QTest::addColumn<int>("relay");
    // The controller reports three energizers; rows 4 to 32 keep their zeros,
    // which read as mains present and no low voltage.
    QTest::newRow("mains failed on every reported energizer") << int(IOCardRules::MainsPresent) << 0 << 0;
    QTest::newRow("panic on a reported energizer") << int(IOCardRules::Panic) << 2 << 1;
    QTest::newRow("panic on a row beyond them") << int(IOCardRules::Panic) << 5 << 0;
    QTest::newRow("zone 1 low on a row beyond them") << int(IOCardRules::ZoneHiLo1) << 5 << 1;
    QTest::newRow("zone 1 low on a reported energizer") << int(IOCardRules::ZoneHiLo1) << 3 << 0;
}

// The counts passed are 3 and 31, so row 5 must have no influence. With mains failed on rows 1 to
// 3, counting the zeroed rows after them would wrongly read as mains present.
void TestEnergizerRules::siteWideConditionsCountReportedEnergizersOnly()
{
    QFETCH(int, condition);
    QFETCH(int, address);
    QFETCH(int, relay);
    RuleSite s;
    s.site->relayMap = {relayEntry(33, 0, 1 << condition)};
    for (int reported = 1; reported <= 3; ++reported)
        s.row(reported)->deviceData[4] |= 0x01; // mains failed
    if (address > 0) {
        // Both conditions are set on the same record; the mask in the mapping picks the one under
        // test.
        setPanic(s.row(address), true);
        setZone1HiLo(s.row(address), 1);
    }
    IOCardRules::applyRelayRequests(s.state.get(), IOCardRules::collectRelayRequests(s.state.get(), {3, 31}));
    QCOMPARE(int(s.byte3(33)), relay);
}

// When the site and an energizer map the same relay, the energizer's result replaces the site's;
// the two are not combined.
void TestEnergizerRules::energizerMappingOverridesTheSite()
{
    RuleSite s;
    s.site->relayMap = {relayEntry(34, 1, 1 << IOCardRules::MainsPresent)};
    s.element(5)->relayMap = {relayEntry(34, 1, 1 << IOCardRules::Panic)};
    auto pass = [&s] {
        return IOCardRules::applyRelayRequests(s.state.get(),
                                               IOCardRules::collectRelayRequests(s.state.get(), allReported));
    };
    // Mains is present everywhere, yet the relay follows energizer 5's panic.
    QVERIFY(pass().isEmpty());
    QCOMPARE(int(s.byte3(34)), 0);
    setPanic(s.row(5), true);
    // Relay index 1 is bit 1, hence the 2 in the frame.
    QCOMPARE(describe(pass()), QStringList{"(34, 0, 2, 0)"});
    QCOMPARE(int(s.byte3(34)), 2);
}

// Two energizers mapping one relay are not combined either. In a full pass energizer 6, without
// panic, overrides the 1 from energizer 2, so the relay stays off.
void TestEnergizerRules::higherEnergizerOverridesLowerOne()
{
    RuleSite s;
    s.element(2)->relayMap = {relayEntry(36, 7, 1 << IOCardRules::Panic)};
    s.element(6)->relayMap = {relayEntry(36, 7, 1 << IOCardRules::Panic)};
    setPanic(s.row(2), true);
    IOCardRules::applyRelayRequests(s.state.get(), IOCardRules::collectRelayRequests(s.state.get(), allReported));
    QCOMPARE(int(s.byte3(36)), 0);
    // A single record of energizer 2 re-evaluates only its own mapping.
    IOCardRules::applyRelayRequests(s.state.get(), IOCardRules::collectRelayRequests(s.row(2), allReported));
    QCOMPARE(int(s.byte3(36)), 0x80);
}

// Cards have addresses 33 to 63, so ids 0, 12 and 64 lie outside them. Card 50 is a valid target
// that is switched off.
void TestEnergizerRules::entriesThatDriveNothing_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("cardDisabled");
    QTest::newRow("id 0") << 0 << false;
    QTest::newRow("energizer address") << 12 << false;
    QTest::newRow("beyond the cards") << 64 << false;
    QTest::newRow("disabled card") << 50 << true;
}

// relayRequests takes a node of the site tree, unlike collectRelayRequests, which takes a state
// row. A condition that fails still yields a request, so an empty list shows that the entry itself
// was skipped.
void TestEnergizerRules::entriesThatDriveNothing()
{
    QFETCH(int, id);
    QFETCH(bool, cardDisabled);
    RuleSite s;
    s.element(50)->setEnabled(!cardDisabled);
    s.element(1)->relayMap = {relayEntry(id, 0, 1 << IOCardRules::MainsPresent)};
    s.site->relayMap = {relayEntry(id, 3, 1 << IOCardRules::MainsPresent)};
    QVERIFY(IOCardRules::relayRequests(s.element(1), allReported).isEmpty());
    QVERIFY(IOCardRules::relayRequests(s.site.get(), allReported).isEmpty());
}

// Three mappings hold at once, on relay indexes 0, 1 and 2 of card 33. Passing the row of
// energizer 2 must set just its own bit, giving 0x02; a full pass would give 0x07.
void TestEnergizerRules::singleRecordTakesOnlyItsEnergizer()
{
    RuleSite s;
    s.element(1)->relayMap = {relayEntry(33, 0, 1 << IOCardRules::MainsPresent)};
    s.element(2)->relayMap = {relayEntry(33, 1, 1 << IOCardRules::MainsPresent)};
    s.site->relayMap = {relayEntry(33, 2, 1 << IOCardRules::MainsPresent)};
    IOCardRules::applyRelayRequests(s.state.get(), IOCardRules::collectRelayRequests(s.row(2), allReported));
    QCOMPARE(int(s.byte3(33)), 0x02);
    // An I/O-card record brings no requests at all.
    QVERIFY(IOCardRules::collectRelayRequests(s.row(33), allReported).isEmpty());
}

// Energizer 4 is left out when three are reported, both for its own record and in a full pass.
// Disabling its state row has the same effect even when it is reported.
void TestEnergizerRules::unreportedOrDisabledEnergizersGiveNoRequests()
{
    RuleSite s;
    s.element(4)->relayMap = {relayEntry(33, 0, 1 << IOCardRules::MainsPresent)};
    QVERIFY(IOCardRules::collectRelayRequests(s.row(4), ReportedCounts{3, 31}).isEmpty());
    QVERIFY(IOCardRules::collectRelayRequests(s.state.get(), ReportedCounts{3, 31}).isEmpty());
    s.row(4)->setEnabled(false);
    QVERIFY(IOCardRules::collectRelayRequests(s.row(4), allReported).isEmpty());
    s.row(4)->setEnabled(true);
    // The count is inclusive: with four reported, energizer 4 takes part. The card count of 0 does
    // not hold back the request for card 33.
    QCOMPARE(IOCardRules::collectRelayRequests(s.row(4), ReportedCounts{4, 0}).size(), 1);
}

// Frames go out on a change of the relay byte, not on each evaluation. Mains present sets relay
// index 2, which is 1 << 2 = 0x04, the value already stored.
void TestEnergizerRules::unchangedRelayByteSendsNothing()
{
    RuleSite s;
    s.element(8)->relayMap = {relayEntry(45, 2, 1 << IOCardRules::MainsPresent)};
    s.byte3(45) = 0x04; // the card's last record showed relay 3 on already
    QVERIFY(IOCardRules::applyRelayRequests(s.state.get(),
                                            IOCardRules::collectRelayRequests(s.row(8), allReported))
                .isEmpty());
    QCOMPARE(int(s.byte3(45)), 0x04);
}

// The action 0x01 maps the input to zone 1 on/off. Reverse logic turns a rising input into a
// switch-off: 3 & ~1 = 2, so zone 2 stays on.
void TestEnergizerRules::inputSwitchesMappedZone_data()
{
    QTest::addColumn<bool>("reverseLogic");
    QTest::addColumn<int>("zonesBefore");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("zonesAfter");
    QTest::newRow("switches zone 1 on") << false << 0 << QStringList{"(4, 1, 1, 0)"} << 1;
    QTest::newRow("already on") << false << 1 << QStringList() << 1;
    QTest::newRow("reverse logic switches it off") << true << 3 << QStringList{"(4, 1, 2, 0)"} << 2;
}

// Input index 1 rises from 0x00 to 0x02. Byte 3 starts at 1 and must come through unchanged, both
// in the frame's hvlv field and in the stored state.
void TestEnergizerRules::inputSwitchesMappedZone()
{
    QFETCH(bool, reverseLogic);
    QFETCH(int, zonesBefore);
    QFETCH(QStringList, sent);
    QFETCH(int, zonesAfter);
    RuleSite s;
    s.element(33)->inputMap = {inputEntry(4, 1, 0x01)};
    s.byte3(4) = 1;
    s.byte4(4) = static_cast<unsigned char>(zonesBefore);
    const auto frames =
        IOCardRules::applyInputRules(s.element(33), cardRecord(33, 0x00), cardRecord(33, 0x02), reverseLogic);
    QCOMPARE(describe(frames), sent);
    QCOMPARE(int(s.byte4(4)), zonesAfter);
    QCOMPARE(int(s.byte3(4)), 1);
}

// A rule acts when its own input changes, not whenever that input is high. From 0x02 to 0x06 just
// input 3 moves, so nothing is sent although input 2 is on.
void TestEnergizerRules::otherInputLeavesRuleAlone()
{
    RuleSite s;
    // Input 2: zone 2 on/off and zone 2 high voltage.
    s.element(40)->inputMap = {inputEntry(6, 1, 0x0C)};
    const auto frames = IOCardRules::applyInputRules(s.element(40), cardRecord(40, 0x02), cardRecord(40, 0x06), false);
    QVERIFY(frames.isEmpty());
    QCOMPARE(int(s.byte4(6)), 0);
    // Now input 2 itself rises, from 0x04 to 0x06. Its two actions set bit 1 in both output bytes
    // and share one frame.
    const auto changed = IOCardRules::applyInputRules(s.element(40), cardRecord(40, 0x04), cardRecord(40, 0x06), false);
    QCOMPARE(describe(changed), QStringList{"(6, 2, 2, 0)"});
}

// Input 1 rises for all three entries, yet none may act: 35 is a card, 70 lies past the devices,
// and energizer 9 has a disabled row.
void TestEnergizerRules::inputEntriesOutsideTheEnergizersAreSkipped()
{
    RuleSite s;
    s.element(33)->inputMap = {inputEntry(35, 0, 0x01), inputEntry(70, 0, 0x01), inputEntry(9, 0, 0x01)};
    s.row(9)->setEnabled(false);
    QVERIFY(IOCardRules::applyInputRules(s.element(33), cardRecord(33, 0), cardRecord(33, 1), false).isEmpty());
    QCOMPARE(int(s.byte3(35)), 0);
    QCOMPARE(int(s.byte4(35)), 0);
}

// A global entry sends to address 0. The mapped input decides onoff and the input after it hvlv,
// each as 0 or 3: with 0x30 both are high, giving 3 and 3.
void TestEnergizerRules::globalEntry_data()
{
    QTest::addColumn<int>("oldInputs");
    QTest::addColumn<int>("newInputs");
    QTest::addColumn<bool>("reverseLogic");
    QTest::addColumn<QStringList>("sent");
    // Only input 5 (bit 4) is mapped; input 6 is bit 5.
    QTest::newRow("on, input 6 high") << 0x20 << 0x30 << false << QStringList{"(0, 3, 3, 3)"};
    QTest::newRow("on, input 6 low") << 0x00 << 0x10 << false << QStringList{"(0, 0, 3, 3)"};
    QTest::newRow("off") << 0x10 << 0x00 << false << QStringList{"(0, 0, 0, 3)"};
    // Reverse logic inverts both halves: input 5 high gives onoff 0, and input 6 low gives hvlv 3.
    QTest::newRow("reverse logic") << 0x00 << 0x10 << true << QStringList{"(0, 3, 0, 3)"};
    QTest::newRow("only input 6 changed") << 0x00 << 0x20 << false << QStringList();
}

void TestEnergizerRules::globalEntry()
{
    QFETCH(int, oldInputs);
    QFETCH(int, newInputs);
    QFETCH(bool, reverseLogic);
    QFETCH(QStringList, sent);
    RuleSite s;
    s.element(33)->inputMap = {inputEntry(0, 4, 1)};
    // The table holds ints, so the input bytes are narrowed to fit the record.
    const auto frames = IOCardRules::applyInputRules(s.element(33), cardRecord(33, quint8(oldInputs)),
                                                     cardRecord(33, quint8(newInputs)), reverseLogic);
    QCOMPARE(describe(frames), sent);
}

// A change on one input must not trigger entries that belong to another, and an incomplete record
// must not count as a change. A four-byte record ends at index 3, just short of the input byte at
// index 4.
void TestEnergizerRules::globalEntryWithoutChangeOrMappingIsSkipped()
{
    RuleSite s;
    MapElement unmapped;
    // The id keeps its default value, so this entry names no energizer. The step from 0x30 to 0x31
    // below changes input 1, its only coded input, and must send nothing.
    unmapped.codedValue[0] = 1;
    s.element(33)->inputMap = {unmapped, inputEntry(0, 5, 1)};
    // Input 6 mapped and changed: both halves go out.
    QCOMPARE(describe(IOCardRules::applyInputRules(s.element(33), cardRecord(33, 0x10), cardRecord(33, 0x30), false)),
             QStringList{"(0, 3, 3, 3)"});
    QVERIFY(IOCardRules::applyInputRules(s.element(33), cardRecord(33, 0x30), cardRecord(33, 0x31), false).isEmpty());
    // A record too short to hold the inputs is no change.
    QVERIFY(IOCardRules::applyInputRules(s.element(33), DeviceData(4, 0), cardRecord(33, 0x20), false).isEmpty());
}

QTEST_GUILESS_MAIN(TestEnergizerRules)
#include "tst_energizerrules.moc"
