/*
 * Pins down the exact results of a set of free helper functions: conversions between colours,
 * versions, hex text, JSON values, parameter values and their text or variant forms, a DOM search,
 * caption splitting and a pair of code tables. Most tests come in pairs, where a _data slot fills
 * a table and the slot of the same base name runs once per row, fetching the columns by name. No
 * state is shared between the slots, so a row can be added or changed on its own. Many rows fix
 * the answer to malformed or out-of-range input, which callers may rely on.
 */
#include "base/model/Utilities.h"

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <vector>

// Lets a ParamValue travel through the test tables, which store their cells by meta type.
Q_DECLARE_METATYPE(ParamValue)

class TestUtilities : public QObject
{
    Q_OBJECT

private slots:
    void colorToText_data();
    void colorToText();
    void textToColor_data();
    void textToColor();
    void colorRoundTrip();
    void versionIsNewer_data();
    void versionIsNewer();
    void byteToHex_data();
    void byteToHex();
    void hexToInt_data();
    void hexToInt();
    void bytesToHex();
    void jsonToInt_data();
    void jsonToInt();
    void paramValueToVariant_data();
    void paramValueToVariant();
    void paramValueFromVariant_data();
    void paramValueFromVariant();
    void findDomElementIsDepthFirst();
    void findDomElementNeedsTheAttribute();
    void findDomElementStaysBelowStart();
    void findDomElementOfNullStart();
    void splitCamelCase_data();
    void splitCamelCase();
    void codeTables();
    void nearestCodeIndex_data();
    void nearestCodeIndex();
    void codeTablesBuiltOnceAcrossThreads();
};

void TestUtilities::colorToText_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("text");
    QTest::newRow("opaque red") << QColor(255, 0, 0) << "rgba(255,0,0,255)";
    QTest::newRow("settings default") << QColor(232, 194, 251, 255) << "rgba(232,194,251,255)";
    QTest::newRow("transparent") << QColor(1, 2, 3, 0) << "rgba(1,2,3,0)";
    // An invalid colour still has components, black with full alpha, so its text cannot be told
    // from that of opaque black.
    QTest::newRow("invalid") << QColor() << "rgba(0,0,0,255)";
}

void TestUtilities::colorToText()
{
    QFETCH(QColor, color);
    QFETCH(QString, text);
    // The leading :: is needed here and in the other slots named like the function they test;
    // without it the name would find the slot itself.
    QCOMPARE(::colorToText(color), text);
}

void TestUtilities::textToColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("alpha");
    // Only the empty text gives an invalid colour in this table; the other malformed texts give a
    // valid one.
    QTest::newRow("empty") << "" << false << 0 << 0 << 0 << 0;
    QTest::newRow("full") << "rgba(232,194,251,255)" << true << 232 << 194 << 251 << 255;
    // A missing alpha reads as 0, so a text with three numbers gives a fully transparent colour,
    // not an opaque one.
    QTest::newRow("no alpha") << "rgba(10,20,30)" << true << 10 << 20 << 30 << 0;
    QTest::newRow("no parentheses") << "10,20,30,40" << true << 10 << 20 << 30 << 40;
    QTest::newRow("no closing parenthesis") << "rgba(10,20,30,40" << true << 10 << 20 << 30 << 40;
    QTest::newRow("text after closing") << "rgba(1,2,3,4),99" << true << 1 << 2 << 3 << 4;
    // Colour names are not understood: the text has no number to read, and the result is valid
    // with all four components 0.
    QTest::newRow("no numbers") << "black" << true << 0 << 0 << 0 << 0;
    QTest::newRow("non-numeric section") << "rgba(x,20,30,40)" << true << 0 << 20 << 30 << 40;
    // Components are limited to 0 to 255: 300 becomes 255, -5 becomes 0 and 999 becomes 255.
    QTest::newRow("clamped") << "rgba(300,-5,30,999)" << true << 255 << 0 << 30 << 255;
    QTest::newRow("blanks around numbers") << "rgba( 1, 2 ,3 , 4)" << true << 1 << 2 << 3 << 4;
}

void TestUtilities::textToColor()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const QColor color = ::textToColor(text);
    QCOMPARE(color.isValid(), valid);
    // An invalid colour has no meaningful components, so the number columns of such a row are only
    // fillers.
    if (!valid)
        return;
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(int, alpha);
    QCOMPARE(color.red(), red);
    QCOMPARE(color.green(), green);
    QCOMPARE(color.blue(), blue);
    QCOMPARE(color.alpha(), alpha);
}

void TestUtilities::colorRoundTrip()
{
    // Holds for valid colours, including alpha 17 and alpha 0. An invalid one would come back as
    // valid opaque black.
    for (const QColor &color : {QColor(255, 0, 0), QColor(0, 128, 255, 17), QColor(Qt::transparent)}) {
        QCOMPARE(::textToColor(::colorToText(color)), color);
    }
}

void TestUtilities::versionIsNewer_data()
{
    QTest::addColumn<QString>("newer");
    QTest::addColumn<QString>("older");
    QTest::addColumn<bool>("orEqual");
    QTest::addColumn<bool>("result");
    QTest::newRow("newer minor") << "2.6.9" << "2.5.12" << false << true;
    // Without orEqual the patch number does not count: 2.6.9 is not newer than 2.6.1, since major
    // and minor agree. With orEqual, as in the next row, the patch decides and equality is enough.
    QTest::newRow("newer patch only") << "2.6.9" << "2.6.1" << false << false;
    QTest::newRow("newer patch or equal") << "2.6.9" << "2.6.1" << true << true;
    QTest::newRow("equal") << "2.6.9" << "2.6.9" << false << false;
    QTest::newRow("equal or equal") << "2.6.9" << "2.6.9" << true << true;
    QTest::newRow("older patch or equal") << "2.6.0" << "2.6.1" << true << false;
    QTest::newRow("newer major") << "3.0.0" << "2.9.9" << true << true;
    QTest::newRow("older major") << "2.9.9" << "3.0.0" << true << false;
    // A lower minor settles the matter before the patch is looked at, so 99 against 0 does not
    // help.
    QTest::newRow("older minor, newer patch") << "2.5.99" << "2.6.0" << true << false;
    QTest::newRow("file default") << "2.6.9" << "0.0.0" << false << true;
    // Parts are compared as numbers: 10 is above 9, while a text comparison would put "10" first.
    QTest::newRow("numeric not textual") << "2.10.0" << "2.9.0" << false << true;
    // The unreadable part counts as 0, which makes both versions 2.0.0; the result is true only
    // because orEqual is set.
    QTest::newRow("non-numbers read 0") << "2.x.0" << "2.0.0" << true << true;
    QTest::newRow("missing parts read 0") << "2.6" << "2.6.0" << true << true;
    QTest::newRow("empty older") << "0.0.1" << "" << true << true;
}

void TestUtilities::versionIsNewer()
{
    QFETCH(QString, newer);
    QFETCH(QString, older);
    QFETCH(bool, orEqual);
    QFETCH(bool, result);
    QCOMPARE(::versionIsNewer(newer, older, orEqual), result);
}

void TestUtilities::byteToHex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("255") << 255 << "0xff";
    QTest::newRow("10") << 10 << "0x0a";
    QTest::newRow("0") << 0 << "0x00";
    // Only the lowest eight bits are written: 0x1234 gives 0x34, and -1, with all bits set, gives
    // 0xff.
    QTest::newRow("low byte only") << 0x1234 << "0x34";
    QTest::newRow("negative") << -1 << "0xff";
}

void TestUtilities::byteToHex()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(::byteToHex(value), text);
}

void TestUtilities::hexToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("0xff") << "0xff" << 255;
    QTest::newRow("ff") << "ff" << 255;
    QTest::newRow("upper case") << "0XFF" << 255;
    // Unreadable text gives 0, so a caller cannot tell it from a real zero.
    QTest::newRow("zz") << "zz" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("prefix only") << "0x" << 0;
    // Ties the two functions together: the "0x0a" that byteToHex() writes must read back as 10.
    QTest::newRow("byteToHex output") << ::byteToHex(10) << 10;
    // The input is not limited to one byte: 0x1f40 is 4096 + 3840 + 64 = 8000.
    QTest::newRow("wider") << "1f40" << 8000;
}

void TestUtilities::hexToInt()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(::hexToInt(text), value);
}

void TestUtilities::bytesToHex()
{
    const DeviceData record{0x0a, 0xff};
    // The separator stands before every byte, the first included, so the text starts with it.
    // Digits are upper case here, unlike those of byteToHex().
    QCOMPARE(::bytesToHex(record, QStringLiteral(" ")), QStringLiteral(" 0A FF"));
    // The length is passed because the data ends in a zero byte, which would otherwise be taken
    // for the end of the string. The 0xff byte must come out as FF even where char is signed.
    QCOMPARE(::bytesToHex(QByteArray("\x0a\xff\x00", 3), QStringLiteral(":")), QStringLiteral(":0A:FF:00"));
    QCOMPARE(::bytesToHex(DeviceData{}, QStringLiteral(" ")), QString());
    QCOMPARE(::bytesToHex(DeviceData{0x01, 0x2b}, QString()), QStringLiteral("012B"));
}

void TestUtilities::jsonToInt_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("result");
    QTest::newRow("string 12") << QJsonValue(QStringLiteral("12")) << 12;
    QTest::newRow("string x") << QJsonValue(QStringLiteral("x")) << 0;
    // Strings are read as decimal only, so a hex prefix makes the text unreadable and gives 0.
    QTest::newRow("string hex") << QJsonValue(QStringLiteral("0x10")) << 0;
    QTest::newRow("number 3.9") << QJsonValue(3.9) << 3;
    // Fractions are cut towards zero, so -3.9 gives -3 and not -4.
    QTest::newRow("number -3.9") << QJsonValue(-3.9) << -3;
    // Converting a double beyond the range of int is undefined in C++, so such values have to be
    // limited first: to the largest int here, to the smallest for minus infinity, and to 0 for
    // NaN.
    QTest::newRow("huge number") << QJsonValue(1e300) << std::numeric_limits<int>::max();
    QTest::newRow("NaN") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << 0;
    QTest::newRow("minus infinity") << QJsonValue(-std::numeric_limits<double>::infinity())
                                    << std::numeric_limits<int>::min();
    // Types other than string and number give 0, and true does not count as 1.
    QTest::newRow("true") << QJsonValue(true) << 0;
    QTest::newRow("null") << QJsonValue() << 0;
    QTest::newRow("array") << QJsonValue(QJsonArray{1}) << 0;
}

void TestUtilities::jsonToInt()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, result);
    QCOMPARE(::jsonToInt(value), result);
}

void TestUtilities::paramValueToVariant_data()
{
    QTest::addColumn<ParamValue>("value");
    QTest::addColumn<QVariant>("variant");
    // A byte widens to uint. On the way back a uint becomes a uint32_t, so a uint8_t does not
    // survive a round trip as the same alternative.
    QTest::newRow("uint8") << ParamValue(uint8_t(200)) << QVariant(uint(200));
    QTest::newRow("int32") << ParamValue(int32_t(-5)) << QVariant(int(-5));
    // Above the largest int, 2147483647, so a detour through a signed type would show as a
    // negative number.
    QTest::newRow("uint32") << ParamValue(uint32_t(4000000000u)) << QVariant(uint(4000000000u));
    QTest::newRow("double") << ParamValue(2.5) << QVariant(2.5);
    QTest::newRow("text") << ParamValue(std::string("Zaun \xc3\xbc")) << QVariant(QStringLiteral("Zaun \u00fc"));
    QTest::newRow("bool") << ParamValue(true) << QVariant(true);
    QTest::newRow("nothing") << ParamValue() << QVariant();
}

void TestUtilities::paramValueToVariant()
{
    QFETCH(ParamValue, value);
    QFETCH(QVariant, variant);
    const QVariant result = ::paramValueToVariant(value);
    // Checked separately because comparing two variants may convert between number types: an int
    // 200 could pass for the expected uint 200.
    QCOMPARE(result.userType(), variant.userType());
    QCOMPARE(result, variant);
}

void TestUtilities::paramValueFromVariant_data()
{
    QTest::addColumn<QVariant>("variant");
    QTest::addColumn<ParamValue>("value");
    QTest::newRow("invalid") << QVariant() << ParamValue();
    // A null string counts as no value, not as an empty text.
    QTest::newRow("null string") << QVariant(QString()) << ParamValue();
    QTest::newRow("bool") << QVariant(true) << ParamValue(true);
    QTest::newRow("int") << QVariant(-7) << ParamValue(int32_t(-7));
    // The wider and narrower signed integers listed here all end up as int32_t.
    QTest::newRow("long long") << QVariant(qlonglong(42)) << ParamValue(int32_t(42));
    QTest::newRow("short") << QVariant::fromValue(short(-3)) << ParamValue(int32_t(-3));
    QTest::newRow("char") << QVariant::fromValue(char(65)) << ParamValue(int32_t(65));
    QTest::newRow("uint") << QVariant(uint(70000)) << ParamValue(uint32_t(70000));
    // Among the unsigned types only uint keeps its full value. The others are cut to their lowest
    // byte: 0x1234 gives 0x34 and 0x1ff gives 0xff.
    QTest::newRow("ulonglong low byte") << QVariant(qulonglong(0x1234)) << ParamValue(uint8_t(0x34));
    QTest::newRow("ushort low byte") << QVariant::fromValue(ushort(0x1ff)) << ParamValue(uint8_t(0xff));
    QTest::newRow("uchar") << QVariant::fromValue(uchar(9)) << ParamValue(uint8_t(9));
    QTest::newRow("double") << QVariant(1.25) << ParamValue(1.25);
    QTest::newRow("string") << QVariant(QStringLiteral("\u00fc")) << ParamValue(std::string("\xc3\xbc"));
    // Types without a matching alternative give the empty value instead of a near conversion: a
    // float is not widened to double.
    QTest::newRow("float") << QVariant::fromValue(1.5f) << ParamValue();
    QTest::newRow("signed char") << QVariant::fromValue(static_cast<signed char>(1)) << ParamValue();
    QTest::newRow("byte array") << QVariant(QByteArray("x")) << ParamValue();
}

void TestUtilities::paramValueFromVariant()
{
    QFETCH(QVariant, variant);
    QFETCH(ParamValue, value);
    const ParamValue result = ::paramValueFromVariant(variant);
    // Compared first so that a wrong alternative is reported with both index numbers; the
    // comparison below can only say that the values differ.
    QCOMPARE(result.index(), value.index());
    QVERIFY(result == value);
}

static QDomDocument parse(const char *xml)
{
    QDomDocument doc;
    // Parsed outside the assertion, because Q_ASSERT and its argument disappear in release builds
    // and the document would then stay empty.
    const bool parsed = doc.setContent(QByteArray(xml));
    Q_ASSERT(parsed);
    Q_UNUSED(parsed);
    return doc;
}

void TestUtilities::findDomElementIsDepthFirst()
{
    const QDomDocument doc = parse("<root>"
                                   "<a><b><c><item id='1' order='deep'/></c></b></a>"
                                   "<item id='1' order='later'/>"
                                   "</root>");
    // Both items match. The one found comes first in document order, although it lies three levels
    // deeper than the other.
    const QDomElement found = findDomElement(doc, QStringLiteral("item"), QStringLiteral("id"), QStringLiteral("1"));
    QCOMPARE(found.attribute(QStringLiteral("order")), QStringLiteral("deep"));
    const QDomElement root = doc.documentElement();
    // The tag name matches but the element has no such attribute, so the result is a null element.
    QCOMPARE(findDomElement(root, QStringLiteral("root"), QStringLiteral("x"), QString()), QDomElement());
}

void TestUtilities::findDomElementNeedsTheAttribute()
{
    const QDomDocument doc = parse("<root><item/><item id=''/><item id='2'/></root>");
    // A missing attribute is not the same as an empty one: the first item has no id and is passed
    // over for the second, even though an empty value is asked for.
    QVERIFY(findDomElement(doc, QStringLiteral("item"), QStringLiteral("id"), QString()).hasAttribute(QStringLiteral("id")));
    const QDomDocument noAttribute = parse("<root><item/><other id='2'/></root>");
    QVERIFY(findDomElement(noAttribute, QStringLiteral("item"), QStringLiteral("id"), QString()).isNull());
    QCOMPARE(findDomElement(doc, QStringLiteral("item"), QStringLiteral("id"), QStringLiteral("2")).attribute(QStringLiteral("id")),
             QStringLiteral("2"));
}

void TestUtilities::findDomElementStaysBelowStart()
{
    const QDomDocument doc = parse("<root><a><x/></a><item id='1'/></root>");
    const QDomElement a = doc.documentElement().firstChildElement(QStringLiteral("a"));
    // The wanted item is a sibling of the start element, and the search must not climb out to it.
    QVERIFY(findDomElement(a, QStringLiteral("item"), QStringLiteral("id"), QStringLiteral("1")).isNull());
    const QDomElement item = doc.documentElement().lastChildElement();
    // The start element itself is a candidate, not only its descendants. Equality of DOM elements
    // means the same node, not just equal content.
    QCOMPARE(findDomElement(item, QStringLiteral("item"), QStringLiteral("id"), QStringLiteral("1")), item);
}

void TestUtilities::findDomElementOfNullStart()
{
    // A null start node is accepted and simply finds nothing, so callers can pass on the result of
    // a failed lookup.
    QVERIFY(findDomElement(QDomNode(), QStringLiteral("item"), QStringLiteral("id"), QStringLiteral("1")).isNull());
}

void TestUtilities::splitCamelCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("MainsFail") << "MainsFail" << "Mains Fail";
    // A break falls only between a lower-case letter and the capital after it, so the E and C at
    // the start stay together.
    QTest::newRow("ECommsFail") << "ECommsFail" << "EComms Fail";
    QTest::newRow("lower first") << "mainsFail" << "mains Fail";
    // The capital O follows a digit, not a lower-case letter, so nothing is split.
    QTest::newRow("digits") << "Zone1On" << "Zone1On";
    QTest::newRow("non-ASCII") << QStringLiteral("\u00fcber\u00c4rger") << QStringLiteral("\u00fcber \u00c4rger");
    QTest::newRow("empty") << "" << "";
}

void TestUtilities::splitCamelCase()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(::splitCamelCase(text, QStringLiteral(" ")), result);
}

void TestUtilities::codeTables()
{
    QCOMPARE(codeTableEntry(0, false), 0);
    QCOMPARE(codeTableEntry(31, false), 31);
    QCOMPARE(codeTableEntry(32, false), 32);
    // The unsigned table equals its index at 0, 31 and 32, and from there the steps grow: 33 holds
    // 34, and the last entry is 8032.
    QCOMPARE(codeTableEntry(33, false), 34);
    QCOMPARE(codeTableEntry(255, false), 8032);
    QCOMPARE(codeTableEntry(127, true), 472);
    // The signed table starts again at 0 in its upper half and runs down to -472, the negative of
    // entry 127. Zero is therefore found at both index 0 and index 128.
    QCOMPARE(codeTableEntry(128, true), 0);
    QCOMPARE(codeTableEntry(255, true), -472);
    // Strictly rising values mean that no unsigned value has two codes, so an exact match is
    // unique.
    for (int i = 1; i < 256; ++i)
        QVERIFY(codeTableEntry(i, false) > codeTableEntry(i - 1, false));
}

void TestUtilities::nearestCodeIndex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("useSigned");
    QTest::addColumn<int>("index");
    // 33 lies between 32 at index 32 and 34 at index 33, one away from both, and the lower index
    // wins.
    QTest::newRow("tie takes lower index") << 33 << false << 32;
    // Both 0 and 128 hold zero in the signed table; the lower index wins here too.
    QTest::newRow("signed zero") << 0 << true << 0;
    QTest::newRow("signed minimum") << -472 << true << 255;
    QTest::newRow("exact unsigned") << 34 << false << 33;
    // Values outside the table go to its nearest end: anything above 8032 to 255, and negative
    // values in the unsigned table to 0.
    QTest::newRow("above the top") << 100000 << false << 255;
    QTest::newRow("below unsigned") << -10 << false << 0;
    QTest::newRow("nearest negative") << -1 << true << 129;
}

void TestUtilities::nearestCodeIndex()
{
    QFETCH(int, value);
    QFETCH(bool, useSigned);
    QFETCH(int, index);
    QCOMPARE(::nearestCodeIndex(value, useSigned), index);
}

void TestUtilities::codeTablesBuiltOnceAcrossThreads()
{
    // A sanitizer build reports a data race or a torn table if the guard fails.
    std::vector<QThread *> threads;
    // Sized before the threads start, so each writes its own element and the vector never
    // reallocates under them. The -1 is no valid index, so a thread that wrote nothing fails the
    // check.
    std::vector<int> results(8, -1);
    for (size_t i = 0; i < results.size(); ++i)
        threads.push_back(QThread::create([&results, i] { results[i] = ::nearestCodeIndex(8032, false); }));
    // Started in a loop of their own, after all have been created, so that the calls overlap as
    // much as possible.
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // Waiting comes before both the delete and the reading of the results: a running QThread
        // must not be destroyed, and its element is complete only once it has ended.
        thread->wait();
        delete thread;
    }
    for (int result : results)
        QCOMPARE(result, 255);
}

// QColor works as a plain value without a GUI application, so a core application is enough and the
// tests run without a display.
QTEST_GUILESS_MAIN(TestUtilities)
#include "tst_utilities.moc"
