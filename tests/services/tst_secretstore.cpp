/*
 * Checks the contract of SecretStore that its callers build on: a secret comes back unchanged, a
 * second write replaces the first, and a removed or unknown entry reads as NotFound. It uses
 * service names of its own, apart from the station's entry.
 */
#include "platform/keychain/SecretStore.h"

#include <QtTest>

// Runs against a real Secret Service: a private GNOME Keyring on a private session bus
// (tools/keyring-session.sh).
class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void writeReadRemove();
    void missingEntry();
    void servicesAreSeparate();
};

void TestSecretStore::writeReadRemove()
{
    const SecretStore store(QStringLiteral("Velkor Palisor test"));
    // Covers characters of two, three and four UTF-8 bytes; the last, U+1F512, also takes a
    // surrogate pair in a QString.
    const QString secret = QStringLiteral("p\u00e4ss w\u20acrd \U0001F512");
    QVERIFY2(store.write(QStringLiteral("entry"), secret).ok(), qPrintable(store.write(QStringLiteral("entry"), secret).error));
    SecretStore::Result read = store.read(QStringLiteral("entry"));
    QCOMPARE(read.status, SecretStore::Status::Ok);
    QCOMPARE(read.secret, secret);

    QVERIFY(store.write(QStringLiteral("entry"), QStringLiteral("changed")).ok());
    QCOMPARE(store.read(QStringLiteral("entry")).secret, QStringLiteral("changed"));

    QVERIFY(store.remove(QStringLiteral("entry")).ok());
    read = store.read(QStringLiteral("entry"));
    QCOMPARE(read.status, SecretStore::Status::NotFound);
    QVERIFY(read.secret.isEmpty());
}

void TestSecretStore::missingEntry()
{
    const SecretStore store(QStringLiteral("Velkor Palisor test"));
    QCOMPARE(store.read(QStringLiteral("never written")).status, SecretStore::Status::NotFound);
    // Removing what is not there counts as success, so a clean-up can remove an entry without
    // asking first whether it exists.
    QVERIFY(store.remove(QStringLiteral("never written")).ok());
}

// Both stores use the same key, so only the service name can keep the entries apart.
void TestSecretStore::servicesAreSeparate()
{
    const SecretStore first(QStringLiteral("Velkor Palisor A"));
    const SecretStore second(QStringLiteral("Velkor Palisor B"));
    QVERIFY(first.write(QStringLiteral("entry"), QStringLiteral("one")).ok());
    QCOMPARE(second.read(QStringLiteral("entry")).status, SecretStore::Status::NotFound);
    QCOMPARE(first.read(QStringLiteral("entry")).secret, QStringLiteral("one"));
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
