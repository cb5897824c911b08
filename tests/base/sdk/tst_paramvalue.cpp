/*
 * Checks how ParamValue, which holds one value of several possible types, converts it to an int, a
 * byte, a bool, a double, a float or text. A table drives this: a row gives a value, the index of
 * its type and the results wanted, so it shows where two conversions of the same value disagree.
 * Separate tests cover a text too large for a float, assignment across types, equality and the
 * type name.
 */
#include "CodecTestSupport.h"

#include <cmath>
#include <typeinfo>

class TestParamValue : public QObject
{
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
    void textToFloatOutOfRange();
    void copiesWholeValue();
    void typeNameOfHeldAlternative_data();
    void typeNameOfHeldAlternative();
};

void TestParamValue::conversions_data()
{
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("toInt");
    QTest::addColumn<int>("toUInt8");
    QTest::addColumn<bool>("toBool");
    QTest::addColumn<double>("toDouble");
    QTest::addColumn<QString>("toString");

    QTest::newRow("nothing") << ParamValue() << 0 << 0 << 0 << false << 0.0 << "";
    QTest::newRow("uint8 200") << ParamValue(uint8_t(200)) << 1 << 200 << 200 << true << 200.0 << "200";
    QTest::newRow("uint8 0") << ParamValue(uint8_t(0)) << 1 << 0 << 0 << false << 0.0 << "0";
    // Only the low byte survives in toUInt8: 300 - 256 = 44, and the -1 of the next row gives 255.
    QTest::newRow("int32 300") << ParamValue(int32_t(300)) << 2 << 300 << 44 << true << 300.0 << "300";
    QTest::newRow("int32 -1") << ParamValue(int32_t(-1)) << 2 << -1 << 255 << true << -1.0 << "-1";
    // The int keeps the 32 bits: 4000000000 - 4294967296 = -294967296. The byte is 0 because the
    // number is 0xEE6B2800.
    QTest::newRow("uint32 4000000000") << ParamValue(uint32_t(4000000000u)) << 3 << int(4000000000u - 4294967296u)
                                       << 0 << true << 4000000000.0 << "4000000000";
    // Fractions are cut towards zero, so -2.9 becomes -2, with 254 as its low byte. toBool looks
    // at the double itself, which is why 0.125 below is true though its int is 0.
    QTest::newRow("double -2.9") << ParamValue(-2.9) << 4 << -2 << 254 << true << -2.9 << "-2.9";
    QTest::newRow("double 0.125") << ParamValue(0.125) << 4 << 0 << 0 << true << 0.125 << "0.125";
    QTest::newRow("double 62.5") << ParamValue(62.5) << 4 << 62 << 62 << true << 62.5 << "62.5";
    QTest::newRow("double 100") << ParamValue(100.0) << 4 << 100 << 100 << true << 100.0 << "100";
    // The text has six significant digits, so 1234567 is rounded; the low byte of 0x12D687 is
    // 0x87, or 135.
    QTest::newRow("double 1234567") << ParamValue(1234567.0) << 4 << 1234567 << (1234567 & 0xFF) << true
                                    << 1234567.0 << "1.23457e+06";
    QTest::newRow("double 0.0001") << ParamValue(0.0001) << 4 << 0 << 0 << true << 0.0001 << "0.0001";
    QTest::newRow("double 0") << ParamValue(0.0) << 4 << 0 << 0 << false << 0.0 << "0";
    // Outside the int range there is no truncated value to give.
    QTest::newRow("double 1e10") << ParamValue(1e10) << 4 << 0 << 0 << true << 1e10 << "1e+10";
    // Text is read as a number as far as it goes and the rest is ignored. toBool does not use that
    // number: of these texts only "1" and "true" in either spelling below count, while "12abc",
    // "258" and " 1" are false.
    QTest::newRow("text 12abc") << ParamValue("12abc") << 5 << 12 << 12 << false << 12.0 << "12abc";
    QTest::newRow("text abc") << ParamValue("abc") << 5 << 0 << 0 << false << 0.0 << "abc";
    QTest::newRow("text blanks -7") << ParamValue("  -7") << 5 << -7 << 249 << false << -7.0 << "  -7";
    QTest::newRow("text 99999999999") << ParamValue("99999999999") << 5 << 0 << 0 << false << 99999999999.0
                                      << "99999999999";
    QTest::newRow("text 258") << ParamValue("258") << 5 << 258 << 2 << false << 258.0 << "258";
    QTest::newRow("text 1") << ParamValue("1") << 5 << 1 << 1 << true << 1.0 << "1";
    QTest::newRow("text 0") << ParamValue("0") << 5 << 0 << 0 << false << 0.0 << "0";
    QTest::newRow("text blank 1") << ParamValue(" 1") << 5 << 1 << 1 << false << 1.0 << " 1";
    QTest::newRow("text TRUE") << ParamValue("TRUE") << 5 << 0 << 0 << true << 0.0 << "TRUE";
    QTest::newRow("text True") << ParamValue("True") << 5 << 0 << 0 << true << 0.0 << "True";
    QTest::newRow("text yes") << ParamValue("yes") << 5 << 0 << 0 << false << 0.0 << "yes";
    QTest::newRow("text empty") << ParamValue("") << 5 << 0 << 0 << false << 0.0 << "";
    // The int reading stops at the e and gives 1; the double reading takes in the exponent, runs
    // out of range and gives 0. In the next row the int stops at the x, while the double accepts
    // hexadecimal.
    QTest::newRow("text 1e400") << ParamValue("1e400") << 5 << 1 << 1 << false << 0.0 << "1e400";
    QTest::newRow("text 0x10") << ParamValue("0x10") << 5 << 0 << 0 << false << 16.0 << "0x10";
    QTest::newRow("text 3.5V") << ParamValue("3.5V") << 5 << 3 << 3 << false << 3.5 << "3.5V";
    QTest::newRow("text Good") << ParamValue(std::string("Good")) << 5 << 0 << 0 << false << 0.0 << "Good";
    QTest::newRow("bool true") << ParamValue(true) << 6 << 1 << 1 << true << 1.0 << "true";
    QTest::newRow("bool false") << ParamValue(false) << 6 << 0 << 0 << false << 0.0 << "false";
}

void TestParamValue::conversions()
{
    QFETCH(ParamValue, value);
    QFETCH(int, index);
    QFETCH(int, toInt);
    QFETCH(int, toUInt8);
    QFETCH(bool, toBool);
    QFETCH(double, toDouble);
    QFETCH(QString, toString);

    QCOMPARE(value.index(), index);
    QCOMPARE(value.hasValue(), index != 0);
    QCOMPARE(value.toInt(), toInt);
    QCOMPARE(int(value.toUInt8()), toUInt8);
    QCOMPARE(value.toBool(), toBool);
    QCOMPARE(value.toDouble(), toDouble);
    QCOMPARE(value.toFloat(), float(toDouble));
    QCOMPARE(QString::fromStdString(value.toString()), toString);
}

// No row of conversions() could hold this case, as that test derives the float it expects from the
// double. A float ends near 3.4e38, and past that the result is 0, not infinity.
void TestParamValue::textToFloatOutOfRange()
{
    // In range for a double, not for a float.
    const ParamValue value("1e39");
    QCOMPARE(value.toDouble(), 1e39);
    QCOMPARE(value.toFloat(), 0.0f);
}

void TestParamValue::copiesWholeValue()
{
    ParamValue value(uint8_t(7));
    const ParamValue text("Check");
    value = text;
    QCOMPARE(value.index(), int(ParamValue::Text));
    QCOMPARE(value, text);
    value = ParamValue(int32_t(7));
    QCOMPARE(value.index(), int(ParamValue::Int32));
    // Equality includes the type, so an int32 7 differs from a uint8 7.
    QVERIFY(value != ParamValue(uint8_t(7)));
}

void TestParamValue::typeNameOfHeldAlternative_data()
{
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<QString>("typeName");
    // The text of typeid().name() differs between compilers, so the expected names are taken from
    // it and not written out.
    QTest::newRow("uint8") << ParamValue(uint8_t(1)) << typeid(uint8_t).name();
    QTest::newRow("int32") << ParamValue(int32_t(1)) << typeid(int32_t).name();
    QTest::newRow("uint32") << ParamValue(uint32_t(1)) << typeid(uint32_t).name();
    QTest::newRow("double") << ParamValue(1.0) << typeid(double).name();
    QTest::newRow("text") << ParamValue("x") << typeid(std::string).name();
    QTest::newRow("bool") << ParamValue(true) << typeid(bool).name();
}

void TestParamValue::typeNameOfHeldAlternative()
{
    QFETCH(ParamValue, value);
    QFETCH(QString, typeName);
    QCOMPARE(QString::fromStdString(value.typeName()), typeName);
}

QTEST_GUILESS_MAIN(TestParamValue)
#include "tst_paramvalue.moc"
