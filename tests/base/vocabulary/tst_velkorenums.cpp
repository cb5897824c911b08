/*
 * Holds the enumerations of the Velkor meta-object to fixed names, order, sizes and numbers, and
 * two text helpers to counting by code points. The enum tests go two ways: through QMetaObject and
 * QMetaEnum, which see the order of declaration, and through keyToValue and valueToKey, which find
 * an enum by its name. Each slot ending in _data fills the table that Qt Test runs its namesake
 * over, row by row. The class has no fields, so the slots depend on no order among themselves.
 */
#include "base/vocabulary/Characters.h"
#include "base/vocabulary/Velkor.h"

#include <QMetaEnum>
#include <QtTest>

class TestVelkorEnums : public QObject
{
    Q_OBJECT

private slots:
    void enumsInDeclarationOrder();
    void keyCounts_data();
    void keyCounts();
    void keyTexts_data();
    void keyTexts();
    void deviceTypeOrder();
    void valueToKeyOfUnknownValue();
    void charactersAreCodePoints_data();
    void charactersAreCodePoints();
};

void TestVelkorEnums::enumsInDeclarationOrder()
{
    const QStringList expected{"DeviceType", "UserRole", "EnergParam", "EnergConf", "IOCardParam", "CommandSend",
                               "SensorState", "TWNodeParam", "KMPTParam", "VSSMParam", "SBobbinValueType", "R40Param"};
    const QMetaObject &mo = Velkor::staticMetaObject;
    // Compared before the loop, as a failed QCOMPARE leaves the function: an enum added or removed
    // is reported here, one moved by the loop.
    QCOMPARE(mo.enumeratorCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(QString::fromLatin1(mo.enumerator(i).name()), expected.at(i));
}

void TestVelkorEnums::keyCounts_data()
{
    QTest::addColumn<QString>("enumName");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("sequential");
    // Not sequential: its numbers have gaps, so keyCounts checks only how many keys there are and
    // deviceTypeOrder checks the numbers.
    QTest::newRow("DeviceType") << "DeviceType" << 9 << false;
    QTest::newRow("UserRole") << "UserRole" << 4 << true;
    // 86 keys in sequence are the values 0 to 85. A key added here also moves the bound in
    // valueToKeyOfUnknownValue, where 86 must stay unknown.
    QTest::newRow("EnergParam") << "EnergParam" << 86 << true;
    QTest::newRow("EnergConf") << "EnergConf" << 117 << true;
    QTest::newRow("IOCardParam") << "IOCardParam" << 29 << true;
    QTest::newRow("CommandSend") << "CommandSend" << 31 << true;
    QTest::newRow("SensorState") << "SensorState" << 5 << true;
    QTest::newRow("TWNodeParam") << "TWNodeParam" << 25 << true;
    QTest::newRow("KMPTParam") << "KMPTParam" << 33 << true;
    QTest::newRow("VSSMParam") << "VSSMParam" << 11 << true;
    QTest::newRow("SBobbinValueType") << "SBobbinValueType" << 12 << true;
    QTest::newRow("R40Param") << "R40Param" << 6 << true;
}

void TestVelkorEnums::keyCounts()
{
    QFETCH(QString, enumName);
    QFETCH(int, count);
    QFETCH(bool, sequential);
    const QMetaObject &mo = Velkor::staticMetaObject;
    // An unknown name gives index -1 and so an invalid QMetaEnum, which the next check catches.
    const QMetaEnum e = mo.enumerator(mo.indexOfEnumerator(enumName.toLatin1().constData()));
    QVERIFY(e.isValid());
    QCOMPARE(e.keyCount(), count);
    QVERIFY(!e.isFlag());
    if (sequential) {
        for (int i = 0; i < count; ++i)
            QCOMPARE(e.value(i), i);
    }
}

void TestVelkorEnums::keyTexts_data()
{
    QTest::addColumn<QString>("enumName");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("value");
    // The misspelt word is the key itself. Correcting it in the enum would fail this row and also
    // the one expecting -1 for "Undefined".
    QTest::newRow("energ misspelt undefined") << "EnergParam" << "Undefinied" << 0;
    QTest::newRow("sensor misspelt undefined") << "SensorState" << "Undefinied" << 0;
    QTest::newRow("dictionary spelling is no key") << "EnergParam" << "Undefined" << -1;
    QTest::newRow("case sensitive") << "EnergParam" << "mainsfail" << -1;
    QTest::newRow("MainsFail") << "EnergParam" << "MainsFail" << 1;
    QTest::newRow("StateIsOK") << "EnergParam" << "StateIsOK" << 84;
    QTest::newRow("IsR40") << "EnergParam" << "IsR40" << 85;
    QTest::newRow("FenceReturnVoltageByte_2") << "EnergParam" << "FenceReturnVoltageByte_2" << 83;
    QTest::newRow("conf typo kept") << "EnergConf" << "FncArcingDtctTreshold1" << 24;
    QTest::newRow("FirmwareRevision") << "EnergConf" << "FirmwareRevision" << 116;
    QTest::newRow("InpHsty8") << "IOCardParam" << "InpHsty8" << 28;
    QTest::newRow("TWOut4") << "CommandSend" << "TWOut4" << 30;
    QTest::newRow("GlobalEnerg") << "CommandSend" << "GlobalEnerg" << 24;
    QTest::newRow("Inactive") << "SensorState" << "Inactive" << 4;
    QTest::newRow("SNSByteNum") << "TWNodeParam" << "SNSByteNum" << 24;
    QTest::newRow("LoadResistace") << "KMPTParam" << "LoadResistace" << 22;
    QTest::newRow("SolarIradiance") << "KMPTParam" << "SolarIradiance" << 32;
    QTest::newRow("LoadCurrent") << "VSSMParam" << "LoadCurrent" << 10;
    QTest::newRow("FPulseWidth") << "SBobbinValueType" << "FPulseWidth" << 11;
    QTest::newRow("R40Status_1") << "R40Param" << "R40Status_1" << 5;
    QTest::newRow("Installer") << "UserRole" << "Installer" << 3;
    QTest::newRow("TWN") << "DeviceType" << "TWN" << 17;
    QTest::newRow("unknown enum") << "NoSuchEnum" << "Ready" << -1;
    QTest::newRow("empty key") << "SensorState" << "" << -1;
}

void TestVelkorEnums::keyTexts()
{
    QFETCH(QString, enumName);
    QFETCH(QString, key);
    QFETCH(int, value);
    // Kept in a variable because both calls below use its pointer; a temporary would be gone after
    // its own statement.
    const QByteArray name = enumName.toLatin1();
    QCOMPARE(Velkor::keyToValue(name.constData(), key), value);
    // Only a key that was found has a way back; the rows expecting -1 stop at the first
    // comparison.
    if (value >= 0)
        QCOMPARE(Velkor::valueToKey(name.constData(), value), key);
}

// The order of declaration is not the order of the numbers: KMPT (19) comes before TWS (18) and
// TWN (17). The loop ends with the expected list, so a tenth key would pass here and fail in
// keyCounts.
void TestVelkorEnums::deviceTypeOrder()
{
    const QMetaEnum e = QMetaEnum::fromType<Velkor::DeviceType>();
    const QStringList keys{"Abstract", "R4X", "IOC", "R40", "R40Vex", "Solvane", "KMPT", "TWS", "TWN"};
    const QList<int> values{0, 3, 4, 5, 6, 14, 19, 18, 17};
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(QString::fromLatin1(e.key(i)), keys.at(i));
        QCOMPARE(e.value(i), values.at(i));
    }
}

void TestVelkorEnums::valueToKeyOfUnknownValue()
{
    QVERIFY(Velkor::valueToKey("EnergParam", 86).isEmpty());
    // 1 lies in the gap between Abstract (0) and R4X (3): a number inside the range of an enum
    // still has no key if none was declared.
    QVERIFY(Velkor::valueToKey("DeviceType", 1).isEmpty());
}

void TestVelkorEnums::charactersAreCodePoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characters");
    QTest::addColumn<QString>("firstTwo"); // leftCharacters(text, 2)
    // Four UTF-8 bytes are one code point but two QChars, so three of them have size 6 and count
    // as 3, and the first two take four QChars.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x94\xA5");
    // Built from the QChar, since valid UTF-8 cannot carry half of a surrogate pair.
    const QString highAlone(1, QChar(0xD83D));
    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("letters") << QStringLiteral("abc") << 3 << QStringLiteral("ab");
    QTest::newRow("letters of two bytes") << QString::fromUtf8("\xC3\xA9t\xC3\xA9") << 3
                                          << QString::fromUtf8("\xC3\xA9t");
    QTest::newRow("emoji") << emoji + emoji + emoji << 3 << emoji + emoji;
    QTest::newRow("emoji after a letter") << QStringLiteral("a") + emoji + QStringLiteral("b") << 3
                                          << QStringLiteral("a") + emoji;
    // A half pair is one character of its own, and never joins its neighbour.
    QTest::newRow("half a pair") << highAlone + QStringLiteral("ab") << 3 << highAlone + QStringLiteral("a");
    // The half pair is the last QChar, so there is no neighbour to look at when deciding whether
    // it is a pair.
    QTest::newRow("half a pair at the end") << QStringLiteral("a") + highAlone << 2 << QStringLiteral("a") + highAlone;
}

// Every bound of the station counts what the operator sees as one character once.
void TestVelkorEnums::charactersAreCodePoints()
{
    QFETCH(QString, text);
    QFETCH(int, characters);
    QFETCH(QString, firstTwo);
    QCOMPARE(Velkor::characterCount(text), characters);
    QCOMPARE(Velkor::leftCharacters(text, 2), firstTwo);
    // A limit equal to the count must cut nothing, which ties the two helpers to the same idea of
    // a character.
    QCOMPARE(Velkor::leftCharacters(text, characters), text);
}

QTEST_GUILESS_MAIN(TestVelkorEnums)
#include "tst_velkorenums.moc"
