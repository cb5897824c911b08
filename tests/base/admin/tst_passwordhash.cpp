/*
 * Checks how passwords are turned into stored strings and how typed ones are checked against them,
 * for Argon2id strings and for the older 32-digit digests. The tests call PasswordHash directly
 * and need neither a database nor a setup step. Two of them are driven by tables of rows, where
 * each row pairs a stored string with the answer expected for it.
 */
#include "base/admin/PasswordHash.h"

#include <QtTest>

class TestPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void hashIsArgon2idWithAFreshSalt();
    void verify_data();
    void verify();
    void recognisesTheLegacyForm_data();
    void recognisesTheLegacyForm();
};

void TestPasswordHash::hashIsArgon2idWithAFreshSalt()
{
    const QString password = QStringLiteral("correct horse");
    const QString first = PasswordHash::hash(password);
    const QString second = PasswordHash::hash(password);
    QVERIFY2(first.startsWith(QLatin1String("$argon2id$")), qPrintable(first));
    QVERIFY(!first.contains(password));
    // A salt of its own for every hash: equal passwords never show as equal rows.
    QVERIFY(first != second);
    // The two strings differ, yet both accept the password: each carries its own salt, so verify()
    // needs nothing besides the stored string.
    QVERIFY(PasswordHash::verify(first, password));
    QVERIFY(PasswordHash::verify(second, password));
    QVERIFY(!PasswordHash::isLegacy(first));
}

void TestPasswordHash::verify_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");

    const QString pass = QStringLiteral("s3cret");
    // Qt Test calls the data function once for the whole test, so each of these costly hashes is
    // computed once and shared by several rows.
    const QString argonPass = PasswordHash::hash(pass);
    const QString argonEmpty = PasswordHash::hash(QString());
    const QString unicode = QStringLiteral("Grüße €uro");
    const QString argonUnicode = PasswordHash::hash(unicode);

    QTest::newRow("argon2id, same") << argonPass << pass << true;
    QTest::newRow("argon2id, other case") << argonPass << QStringLiteral("S3cret") << false;
    QTest::newRow("argon2id, trailing blank") << argonPass << pass + QLatin1Char(' ') << false;
    QTest::newRow("argon2id, empty typed") << argonPass << QString() << false;
    QTest::newRow("argon2id of empty, empty typed") << argonEmpty << QString() << true;
    QTest::newRow("argon2id of empty, blank typed") << argonEmpty << QStringLiteral(" ") << false;
    // UTF-8 bytes: a character outside Latin-1 is never folded into '?'.
    QTest::newRow("argon2id, beyond Latin-1") << argonUnicode << unicode << true;
    QTest::newRow("argon2id, beyond Latin-1 folded") << argonUnicode << QStringLiteral("Grüße ?uro") << false;
    // Only the last two characters are cut off, so the marker and parameters still look right and
    // the refusal has to come from the shortened end.
    QTest::newRow("argon2id, damaged") << argonPass.left(argonPass.size() - 2) << pass << false;

    QTest::newRow("legacy, same") << QStringLiteral("33e1b232a4e6fa0028a6670753749a17") << pass << true;
    QTest::newRow("legacy, other") << QStringLiteral("33e1b232a4e6fa0028a6670753749a17") << QStringLiteral("s3creT") << false;
    // Letter case is ignored in the stored hexadecimal digits, but not in the password, as the row
    // before shows.
    QTest::newRow("legacy, upper-case digits") << QStringLiteral("33E1B232A4E6FA0028A6670753749A17") << pass << true;
    QTest::newRow("legacy of empty") << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e") << QString() << true;
    // Earlier versions hashed Latin-1 bytes, a character outside it as '?'.
    QTest::newRow("legacy, Latin-1") << PasswordHash::legacyDigest(QStringLiteral("Grüße")) << QStringLiteral("Grüße")
                                     << true;
    // The digest of "?uro" accepts "€uro" because both give the same bytes once the euro sign
    // becomes '?'. The Argon2id row for "Grüße ?uro" expects the opposite.
    QTest::newRow("legacy, beyond Latin-1") << PasswordHash::legacyDigest(QStringLiteral("?uro"))
                                            << QStringLiteral("€uro") << true;
    // The stored digest is not itself a password.
    QTest::newRow("legacy, digest typed") << QStringLiteral("33e1b232a4e6fa0028a6670753749a17")
                                          << QStringLiteral("33e1b232a4e6fa0028a6670753749a17") << false;

    QTest::newRow("nothing stored") << QString() << QString() << false;
    // Stored and typed text are equal here and still refused: a value in neither hash form is
    // never compared as plain text.
    QTest::newRow("plain text stored") << pass << pass << false;
    QTest::newRow("argon2 marker only") << QStringLiteral("$argon2id$") << QString() << false;
}

void TestPasswordHash::verify()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    QCOMPARE(PasswordHash::verify(stored, typed), matches);
}

void TestPasswordHash::recognisesTheLegacyForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("legacy");
    QTest::newRow("32 digits") << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e") << true;
    QTest::newRow("31 digits") << QStringLiteral("d41d8cd98f00b204e9800998ecf8427") << false;
    // One digit too many must fail as well, so the form is matched over the whole string and not
    // just its first 32 characters.
    QTest::newRow("33 digits") << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e0") << false;
    QTest::newRow("not hexadecimal") << QStringLiteral("g41d8cd98f00b204e9800998ecf8427e") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPasswordHash::recognisesTheLegacyForm()
{
    QFETCH(QString, stored);
    QFETCH(bool, legacy);
    QCOMPARE(PasswordHash::isLegacy(stored), legacy);
}

// The Q_OBJECT class is defined in a .cpp file, so moc's output is included below; without it the
// class's meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"
