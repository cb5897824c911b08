/*
 * Checks which frame EnergizerCommand::apply returns for a target, a command and a value, and what
 * the call does to the stored output bytes. encodings_data fills a table, and encodings runs once
 * per row, handing over a copy of the bytes from before the command and comparing both the frame
 * and the bytes afterwards. The two are compared separately because some commands send values that
 * they do not store, while others resend what is stored. A further test starts from an empty byte
 * vector instead of a table row.
 */
#include "base/comms/EnergizerCommand.h"

#include <QtTest>

using EnergizerCommand::Target;
using Frame = std::optional<EnergizerFrame>;
using Outputs = std::vector<unsigned char>;

// QTest keeps column values as meta-types, so addColumn and QFETCH need these types declared to
// the meta-type system first.
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Frame)
Q_DECLARE_METATYPE(Outputs)

namespace {
// Builds an eight-byte state in which just bytes 2 to 4 vary. Byte 3 holds an energizer's
// high-voltage bits or a card's relay bits; byte 4 holds the zones' on/off bits, bit 0 for zone 1
// and bit 1 for zone 2. The fixed bytes around them make the whole-vector comparison fail if a
// neighbouring byte changes.
Outputs outputs(unsigned char byte2, unsigned char byte3, unsigned char byte4)
{
    return {7, 0, byte2, byte3, byte4, 0, 0, 0};
}

// Yields a filled optional, so an expected frame of zeros still differs from a default-constructed
// Frame, which means that nothing is sent.
Frame frame(int address, unsigned char hvlv, unsigned char onoff, unsigned char clearAlrm)
{
    return EnergizerFrame{address, hvlv, onoff, clearAlrm};
}

// Gives QCOMPARE text to print when frames differ. The empty optional has a text of its own, so it
// cannot match a frame.
QString describe(const Frame &f)
{
    return f ? QStringLiteral("(%1, %2, %3, %4)").arg(f->address).arg(f->hvlv).arg(f->onoff).arg(f->clearAlrm)
             : QStringLiteral("nothing");
}
} // namespace

class TestEnergizerCommand : public QObject
{
    Q_OBJECT

private slots:
    void encodings_data();
    void encodings();
    void shortOutputStateIsWidened();
};

// Each row gives the target, command and value, then the bytes before, the bytes after and the
// frame. The order of the streamed values must follow the columns added here.
void TestEnergizerCommand::encodings_data()
{
    QTest::addColumn<Target>("target");
    QTest::addColumn<int>("command");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Outputs>("before");
    QTest::addColumn<Outputs>("after");
    QTest::addColumn<Frame>("sent");

    const Target E = Target::Energizer, C = Target::IOCard, S = Target::Site;
    const Frame none;
    // Energizer 5 (site node: address 0, I/O card: address 40).
    QTest::newRow("ActivateAllEnerg on") << E << int(Velkor::ActivateAllEnerg) << QVariant(true)
                                         << outputs(0, 1, 0) << outputs(0, 1, 0) << frame(5, 3, 3, 3);
    // ActivateAllEnerg sends fixed bits and stores nothing: byte 3 holds 1 and byte 4 holds 3, yet
    // the frame carries 3 and 0, and both bytes stay as they were.
    QTest::newRow("ActivateAllEnerg off") << E << int(Velkor::ActivateAllEnerg) << QVariant(false)
                                          << outputs(0, 1, 3) << outputs(0, 1, 3) << frame(5, 3, 0, 3);
    // A zone command changes its own bit and keeps the other zone's: 2 | 1 = 3 here, and 3 & ~2 =
    // 1 for zone 2 off below. The frame carries the new byte 4 together with the untouched byte 3.
    QTest::newRow("ActivateEnergZone1 on") << E << int(Velkor::ActivateEnergZone1) << QVariant(true)
                                           << outputs(0, 2, 2) << outputs(5, 2, 3) << frame(5, 2, 3, 3);
    QTest::newRow("ActivateEnergZone2 on") << E << int(Velkor::ActivateEnergZone2) << QVariant(true)
                                           << outputs(0, 1, 0) << outputs(5, 1, 2) << frame(5, 1, 2, 3);
    QTest::newRow("ActivateEnergZone2 off") << E << int(Velkor::ActivateEnergZone2) << QVariant(false)
                                            << outputs(0, 3, 3) << outputs(5, 3, 1) << frame(5, 3, 1, 3);
    QTest::newRow("ActivateEnerg on") << E << int(Velkor::ActivateEnerg) << QVariant(true)
                                      << outputs(0, 0, 0) << outputs(5, 0, 3) << frame(5, 0, 3, 3);
    QTest::newRow("ActivateEnerg off") << E << int(Velkor::ActivateEnerg) << QVariant(false)
                                       << outputs(0, 3, 3) << outputs(5, 3, 0) << frame(5, 3, 0, 3);
    // A set bit in byte 3 means high voltage, so switching low voltage on clears bits: 3 becomes
    // 0. This command sends 3 for on/off although byte 4 holds 1, and leaves byte 2 alone;
    // LowVoltageEnerg below sends the stored byte 4 and expects 5 in byte 2.
    QTest::newRow("LowVoltageZoneAllEnerg on") << E << int(Velkor::LowVoltageZoneAllEnerg) << QVariant(true)
                                               << outputs(0, 3, 1) << outputs(0, 0, 1) << frame(5, 0, 3, 0);
    QTest::newRow("LowVoltageZoneAllEnerg off") << E << int(Velkor::LowVoltageZoneAllEnerg) << QVariant(false)
                                                << outputs(0, 0, 0) << outputs(0, 3, 0) << frame(5, 3, 3, 0);
    QTest::newRow("LowVoltageEnerg on") << E << int(Velkor::LowVoltageEnerg) << QVariant(true)
                                        << outputs(0, 3, 2) << outputs(5, 0, 2) << frame(5, 0, 2, 0);
    QTest::newRow("LowVoltageEnerg off") << E << int(Velkor::LowVoltageEnerg) << QVariant(false)
                                         << outputs(0, 0, 2) << outputs(5, 3, 2) << frame(5, 3, 2, 0);
    // Zone 1 to low voltage clears bit 0: 3 & ~1 = 2. Taking zone 2 off low voltage, in the next
    // row, sets bit 1: 1 | 2 = 3.
    QTest::newRow("LowVoltageZone1 on") << E << int(Velkor::LowVoltageZone1) << QVariant(true)
                                        << outputs(0, 3, 1) << outputs(5, 2, 1) << frame(5, 2, 1, 0);
    QTest::newRow("LowVoltageZone2 off") << E << int(Velkor::LowVoltageZone2) << QVariant(false)
                                         << outputs(0, 1, 1) << outputs(5, 3, 1) << frame(5, 3, 1, 0);
    // Sends the stored bytes again, with 3 in the last field where a plain resend has 0.
    QTest::newRow("ClrAlms energizer") << E << int(Velkor::ClrAlms) << QVariant(true)
                                       << outputs(0, 2, 1) << outputs(0, 2, 1) << frame(5, 2, 1, 3);
    // The value packs two pairs of bits: 13 is binary 1101, so the upper pair gives hvlv 3 and the
    // lower pair onoff 1. The stored bytes do not follow.
    QTest::newRow("GlobalEnerg 13 on a row") << E << int(Velkor::GlobalEnerg) << QVariant(13u)
                                             << outputs(0, 0, 0) << outputs(0, 0, 0) << frame(5, 3, 1, 3);
    QTest::newRow("Empty resends") << E << int(Velkor::Empty) << QVariant(true)
                                   << outputs(5, 1, 2) << outputs(5, 1, 2) << frame(5, 1, 2, 0);
    QTest::newRow("ClrArmHsty resends") << E << int(Velkor::ClrArmHsty) << QVariant(true)
                                        << outputs(5, 2, 3) << outputs(5, 2, 3) << frame(5, 2, 3, 0);
    QTest::newRow("TWOut4 resends") << E << int(Velkor::TWOut4) << QVariant(true)
                                    << outputs(5, 2, 3) << outputs(5, 2, 3) << frame(5, 2, 3, 0);
    // The command column is an int so that a number outside the named commands can be tested. It
    // must give a plain resend, not an empty result.
    QTest::newRow("number above the keys resends") << E << 31 << QVariant(true)
                                                   << outputs(5, 2, 3) << outputs(5, 2, 3) << frame(5, 2, 3, 0);
    QTest::newRow("relay command on an energizer resends")
        << E << int(Velkor::ActivateRelay3) << QVariant(true) << outputs(5, 1, 3) << outputs(5, 1, 3)
        << frame(5, 1, 3, 0);

    // Relay n is bit n - 1 of byte 3, so relay 3 adds 4. For a card the frame carries that byte in
    // the onoff field, with hvlv 0.
    QTest::newRow("ActivateRelay3 on") << C << int(Velkor::ActivateRelay3) << QVariant(true)
                                       << outputs(7, 0, 0) << outputs(7, 4, 0) << frame(40, 0, 4, 0);
    // Switching one relay must keep the others: 0x81 & ~0x01 = 0x80.
    QTest::newRow("ActivateRelay1 off") << C << int(Velkor::ActivateRelay1) << QVariant(false)
                                        << outputs(7, 0x81, 0) << outputs(7, 0x80, 0) << frame(40, 0, 0x80, 0);
    QTest::newRow("ActivateRelay8 on") << C << int(Velkor::ActivateRelay8) << QVariant(true)
                                       << outputs(7, 1, 0) << outputs(7, 0x81, 0) << frame(40, 0, 0x81, 0);
    // A resend of a card carries its relay byte, never byte 4.
    QTest::newRow("ClrAlms card keeps relays") << C << int(Velkor::ClrAlms) << QVariant(true)
                                               << outputs(7, 0x25, 0) << outputs(7, 0x25, 0) << frame(40, 0, 0x25, 0);
    QTest::newRow("Empty card keeps relays") << C << int(Velkor::Empty) << QVariant(true)
                                             << outputs(7, 0x0F, 0) << outputs(7, 0x0F, 0) << frame(40, 0, 0x0F, 0);
    // An energizer command sent to a card must not touch its relays, even with the value false:
    // the 6 in byte 3 is stored and sent unchanged.
    QTest::newRow("ActivateEnerg card keeps relays") << C << int(Velkor::ActivateEnerg) << QVariant(false)
                                                     << outputs(7, 6, 0) << outputs(7, 6, 0) << frame(40, 0, 6, 0);
    QTest::newRow("GlobalEnerg card keeps relays") << C << int(Velkor::GlobalEnerg) << QVariant(15u)
                                                   << outputs(7, 6, 0) << outputs(7, 6, 0) << frame(40, 0, 6, 0);

    // The site: address 0 is every energizer at once; only GlobalEnerg goes there.
    QTest::newRow("GlobalEnerg 13 site") << S << int(Velkor::GlobalEnerg) << QVariant(13u)
                                         << outputs(5, 0, 0) << outputs(5, 0, 0) << frame(0, 3, 1, 3);
    // 3 is binary 0011: the upper pair gives hvlv 0 and the lower pair onoff 3.
    QTest::newRow("GlobalEnerg 3 site") << S << int(Velkor::GlobalEnerg) << QVariant(3u)
                                        << outputs(5, 0, 0) << outputs(5, 0, 0) << frame(0, 0, 3, 3);
    QTest::newRow("ActivateEnerg site") << S << int(Velkor::ActivateEnerg) << QVariant(true)
                                        << outputs(5, 0, 0) << outputs(5, 0, 0) << none;
    QTest::newRow("ActivateRelay1 site") << S << int(Velkor::ActivateRelay1) << QVariant(true)
                                         << outputs(5, 0, 0) << outputs(5, 0, 0) << none;
    QTest::newRow("ActivateAllEnerg site") << S << int(Velkor::ActivateAllEnerg) << QVariant(true)
                                           << outputs(5, 0, 0) << outputs(5, 0, 0) << none;
    QTest::newRow("ClrAlms site is the sweep") << S << int(Velkor::ClrAlms) << QVariant(true)
                                               << outputs(5, 0, 0) << outputs(5, 0, 0) << none;
}

void TestEnergizerCommand::encodings()
{
    QFETCH(Target, target);
    QFETCH(int, command);
    QFETCH(QVariant, value);
    QFETCH(Outputs, before);
    QFETCH(Outputs, after);
    QFETCH(Frame, sent);
    // These addresses must agree with those written into the expected frames of the table.
    const int address = target == Target::Energizer ? 5 : target == Target::IOCard ? 40 : 0;
    // apply edits the vector it is given, so it works on a copy and the fetched input stays as it
    // was.
    Outputs state = before;
    const Frame result = EnergizerCommand::apply(target, address, Velkor::CommandSend(command), value, state);
    QCOMPARE(describe(result), describe(sent));
    QCOMPARE(state, after);
}

// Bytes missing from the state count as zero: from an empty vector, zone 1 on gives hvlv 0 and
// onoff 1. The vector must grow to five bytes, because the on/off bits live at index 4.
void TestEnergizerCommand::shortOutputStateIsWidened()
{
    Outputs state;
    const Frame result = EnergizerCommand::apply(Target::Energizer, 3, Velkor::ActivateEnergZone1, true, state);
    QCOMPARE(describe(result), describe(frame(3, 0, 1, 3)));
    QCOMPARE(state.size(), size_t(5));
}

// The tests need no GUI, so the core application is enough. The moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestEnergizerCommand)
#include "tst_energizercommand.moc"
