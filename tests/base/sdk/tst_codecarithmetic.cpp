/*
 * Pins down the small arithmetic helpers at their edges: rounding division, sign extension of a
 * byte, an unsigned pass-through and the reduction of a double to its low byte. Each test feeds
 * rows or a short list to a free function and compares exact results, so ties, negative values and
 * out-of-range input have a fixed answer.
 */
#include "base/sdk/CodecArithmetic.h"

#include <QtTest>

#include <climits>
#include <limits>

class TestCodecArithmetic : public QObject
{
    Q_OBJECT

private slots:
    void divideRounded_data();
    void divideRounded();
    void signExtendByte_data();
    void signExtendByte();
    void unsignedIdentity();
    void lowByte_data();
    void lowByte();
};

void TestCodecArithmetic::divideRounded_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("5/2 half up") << 5 << 2 << 3;
    QTest::newRow("-5/2 half away from zero") << -5 << 2 << -3;
    QTest::newRow("5/-2") << 5 << -2 << -3;
    QTest::newRow("7/3 down") << 7 << 3 << 2;
    QTest::newRow("8/3 up") << 8 << 3 << 3;
    QTest::newRow("1/3") << 1 << 3 << 0;
    QTest::newRow("0/5") << 0 << 5 << 0;
    QTest::newRow("by zero") << 7 << 0 << 0;
    // The true quotient, 2147483648, is one above INT_MAX, so the result is held at INT_MAX.
    QTest::newRow("INT_MIN/-1 beyond int") << INT_MIN << -1 << INT_MAX;
    QTest::newRow("INT_MIN/1") << INT_MIN << 1 << INT_MIN;
}

void TestCodecArithmetic::divideRounded()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, expected);
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    QCOMPARE(::divideRounded(a, b), expected);
}

void TestCodecArithmetic::signExtendByte_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("0xF6") << 0xF6 << -10;
    QTest::newRow("0x80") << 0x80 << -128;
    QTest::newRow("0x7F") << 0x7F << 127;
    // 0x17F keeps only 0x7F, whose top bit is clear, so the result is positive.
    QTest::newRow("0x17F high bits dropped") << 0x17F << 127;
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("0") << 0 << 0;
}

void TestCodecArithmetic::signExtendByte()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QCOMPARE(::signExtendByte(value), expected);
}

void TestCodecArithmetic::unsignedIdentity()
{
    for (const unsigned value : {0u, 1u, 0x80000000u, UINT_MAX})
        QCOMPARE(::unsignedIdentity(value), value);
}

void TestCodecArithmetic::lowByte_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    QTest::addColumn<int>("truncated");
    QTest::newRow("62.5") << 62.5 << 63 << 62;
    QTest::newRow("63.75") << 63.75 << 64 << 63;
    QTest::newRow("-0.5") << -0.5 << 255 << 0;
    // Rounding gives -2, low byte 254; truncation gives -1, low byte 255.
    QTest::newRow("-1.5") << -1.5 << 254 << 255;
    QTest::newRow("300") << 300.0 << 44 << 44;
    // The value exceeds 32 bits, yet its low byte is still 7; infinity and NaN give 0.
    QTest::newRow("2^40 + 7") << 1099511627783.0 << 7 << 7;
    QTest::newRow("1e300") << 1e300 << 0 << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0 << 0;
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0 << 0;
}

void TestCodecArithmetic::lowByte()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QFETCH(int, truncated);
    QCOMPARE(int(lowByteOfRounded(value)), rounded);
    QCOMPARE(int(lowByteOfTruncated(value)), truncated);
}

QTEST_GUILESS_MAIN(TestCodecArithmetic)
#include "tst_codecarithmetic.moc"
