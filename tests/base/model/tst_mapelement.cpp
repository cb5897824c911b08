/*
 * Checks the conversion between two bit orders for the same thirteen conditions: the column order
 * of mapping entries and the order of the device. The tests go from column to device bit, from
 * device bit back to column, and through the value a mapping entry holds for one relay. Qt Test
 * runs each test slot once for every row its _data slot adds.
 */
#include "base/comms/IOCardRules.h"
#include "base/model/MapElement.h"

#include <QtTest>

// The controller keeps an energizer's conditions in its own bit order; the mapping
// columns and the relay rules use another. A mix-up here makes a relay follow the
// wrong alarm, so the whole table is held, both ways.
class TestMapElement : public QObject
{
    Q_OBJECT

private slots:
    void conditionColumnHasItsDeviceBit_data();
    void conditionColumnHasItsDeviceBit();
    void masksConvertToDeviceOrder_data();
    void masksConvertToDeviceOrder();
    void latchingBitOutsideTheColumnsTestsBitZero_data();
    void latchingBitOutsideTheColumnsTestsBitZero();
    void relayMaskUsesTheRelaysLowSixteenBits_data();
    void relayMaskUsesTheRelaysLowSixteenBits();
};

void TestMapElement::conditionColumnHasItsDeviceBit_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("deviceBit");

    // The device order is not a plain reversal of the columns. Panic, column 0, goes to bit 12 and
    // Comms fail, column 12, to bit 0, but Fence1 alarm, column 10, goes to bit 1 and not 2.
    QTest::newRow("Panic") << int(IOCardRules::Panic) << 12;
    QTest::newRow("Mains present") << int(IOCardRules::MainsPresent) << 11;
    QTest::newRow("Fence1 HV") << int(IOCardRules::ZoneHiLo1) << 8;
    QTest::newRow("Fence1 On") << int(IOCardRules::Zone1On) << 7;
    QTest::newRow("Fence2 HV") << int(IOCardRules::ZoneHiLo2) << 10;
    QTest::newRow("Fence2 On") << int(IOCardRules::Zone2On) << 9;
    QTest::newRow("Sync fail") << int(IOCardRules::SyncLoss) << 6;
    QTest::newRow("Tamper active") << int(IOCardRules::Tamper) << 5;
    QTest::newRow("Service alarm") << int(IOCardRules::Service) << 4;
    QTest::newRow("Gate alarm") << int(IOCardRules::GateAlarm) << 3;
    QTest::newRow("Fence1 alarm") << int(IOCardRules::FenceAlarm1) << 1;
    QTest::newRow("Fence2 alarm") << int(IOCardRules::FenceAlarm2) << 2;
    QTest::newRow("Comms fail") << int(IOCardRules::CommsFail) << 0;
}

void TestMapElement::conditionColumnHasItsDeviceBit()
{
    QFETCH(int, column);
    QFETCH(int, deviceBit);

    QCOMPARE(int(toDeviceConditionOrder(1u << column)), 1 << deviceBit);
    // With only this row's device bit set, the row's own column is the one that may read true; two
    // columns sharing a bit would fail here.
    for (int other = 0; other < IOCardRules::ConditionCount; ++other)
        QCOMPARE(latchingBitOfColumn(quint16(1u << deviceBit), other), other == column);

    MapElement entry;
    entry.codedValue[7] = 1 << column;
    QCOMPARE(int(relayDeviceMask(entry, 7)), 1 << deviceBit);
    // Entry 6 was not written, so it must not pick up relay 7's condition.
    QCOMPARE(int(relayDeviceMask(entry, 6)), 0);
}

void TestMapElement::masksConvertToDeviceOrder_data()
{
    QTest::addColumn<quint32>("columnMask");
    QTest::addColumn<int>("deviceMask");

    QTest::newRow("none") << 0u << 0;
    QTest::newRow("Panic") << 1u << 4096;
    QTest::newRow("Comms fail") << 4096u << 1;
    QTest::newRow("Fence1 alarm") << 1024u << 2;
    QTest::newRow("Fence1 alarm and comms fail") << (1024u | 4096u) << 3;
    QTest::newRow("all thirteen") << 8191u << 8191;
    // Bits 13 and up belong to no column and are dropped: 0xFFFF loses its top three bits and
    // gives 8191.
    QTest::newRow("bits above the columns ignored") << 0xFFFFE000u << 0;
    QTest::newRow("all sixteen bits") << 0xFFFFu << 8191;
}

void TestMapElement::masksConvertToDeviceOrder()
{
    QFETCH(quint32, columnMask);
    QFETCH(int, deviceMask);

    QCOMPARE(int(toDeviceConditionOrder(columnMask)), deviceMask);
}

void TestMapElement::latchingBitOutsideTheColumnsTestsBitZero_data()
{
    QTest::addColumn<int>("column");

    QTest::newRow("negative") << -1;
    QTest::newRow("one past the last") << 13;
    QTest::newRow("far out") << 1000;
}

void TestMapElement::latchingBitOutsideTheColumnsTestsBitZero()
{
    QFETCH(int, column);

    // The value 1 has only bit 0 set, and 8190 is 8191 without bit 0. Together they show that the
    // answer comes from bit 0 and is not a constant.
    QVERIFY(latchingBitOfColumn(1, column));
    QVERIFY(!latchingBitOfColumn(8190, column));
}

void TestMapElement::relayMaskUsesTheRelaysLowSixteenBits_data()
{
    QTest::addColumn<qint32>("codedValue");
    QTest::addColumn<int>("deviceMask");

    QTest::newRow("Panic") << qint32(1) << 4096;
    QTest::newRow("negative value") << qint32(-1) << 8191;
    QTest::newRow("only high bits") << qint32(0x7FFF0000) << 0;
    // The low half of 0x00011000 is 0x1000, column 12, which converts to device bit 0 and so to
    // the mask 1.
    QTest::newRow("high bits with Comms fail") << qint32(0x00011000) << 1;
}

void TestMapElement::relayMaskUsesTheRelaysLowSixteenBits()
{
    QFETCH(qint32, codedValue);
    QFETCH(int, deviceMask);

    MapElement entry;
    entry.codedValue[2] = codedValue;
    QCOMPARE(int(relayDeviceMask(entry, 2)), deviceMask);
    // Relay indexes run from 0 to 7; just outside them the mask is empty, although entry 2 is set.
    QCOMPARE(int(relayDeviceMask(entry, -1)), 0);
    QCOMPARE(int(relayDeviceMask(entry, 8)), 0);
}

QTEST_GUILESS_MAIN(TestMapElement)
#include "tst_mapelement.moc"
