/*
 * Writes, reads and removes secrets through SecretStore and checks the status that comes back. The
 * first three tests use BlockingSecretStore, which returns the Result directly; the last two pass
 * SecretStore a receiver and a callback that the event loop runs. Entries outlive the store object
 * that wrote them, and several tests share a service name and the key "entry", so each writes its
 * value before reading it.
 */
#include "base/platform/keychain/SecretStore.h"

#include "BlockingSecretStore.h"

#include <QtTest>

#include <memory>

// Runs against a real Secret Service: a private GNOME Keyring on a private session bus
// (tools/keyring-session.sh).
class TestSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void writeReadRemove();
    void missingEntry();
    void servicesAreSeparate();
    void answerComesAfterTheCall();
    void answerForAGoneReceiverGoesNowhere();
};

void TestSecretStore::writeReadRemove()
{
    const BlockingSecretStore store(QStringLiteral("Velkor Palisor test"));
    // Characters of two, three and four UTF-8 bytes and a blank, to show that the text survives
    // the round trip.
    const QString secret = QStringLiteral("p\u00e4ss w\u20acrd \U0001F512");
    const SecretStore::Result written = store.write(QStringLiteral("entry"), secret);
    QVERIFY2(written.ok(), qPrintable(written.error));
    SecretStore::Result read = store.read(QStringLiteral("entry"));
    QCOMPARE(read.status, SecretStore::Status::Ok);
    QCOMPARE(read.secret, secret);

    // Writing to an existing key replaces its secret.
    QVERIFY(store.write(QStringLiteral("entry"), QStringLiteral("changed")).ok());
    QCOMPARE(store.read(QStringLiteral("entry")).secret, QStringLiteral("changed"));

    QVERIFY(store.remove(QStringLiteral("entry")).ok());
    read = store.read(QStringLiteral("entry"));
    QCOMPARE(read.status, SecretStore::Status::NotFound);
    QVERIFY(read.secret.isEmpty());
}

void TestSecretStore::missingEntry()
{
    const BlockingSecretStore store(QStringLiteral("Velkor Palisor test"));
    QCOMPARE(store.read(QStringLiteral("never written")).status, SecretStore::Status::NotFound);
    // Removing what is not there counts as success, so callers need not look first.
    QVERIFY(store.remove(QStringLiteral("never written")).ok());
}

void TestSecretStore::servicesAreSeparate()
{
    const BlockingSecretStore first(QStringLiteral("Velkor Palisor A"));
    const BlockingSecretStore second(QStringLiteral("Velkor Palisor B"));
    QVERIFY(first.write(QStringLiteral("entry"), QStringLiteral("one")).ok());
    QCOMPARE(second.read(QStringLiteral("entry")).status, SecretStore::Status::NotFound);
    QCOMPARE(first.read(QStringLiteral("entry")).secret, QStringLiteral("one"));
}

// The caller is never held: the call returns before the store answers, and the
// answer comes once, through the event loop.
void TestSecretStore::answerComesAfterTheCall()
{
    const SecretStore store(QStringLiteral("Velkor Palisor test"));
    QObject receiver;
    // The callbacks hold this list by reference, so both answers are awaited before the function
    // returns.
    QList<SecretStore::Result> answers;
    store.write(QStringLiteral("entry"), QStringLiteral("async"), &receiver,
                [&](const SecretStore::Result &result) { answers << result; });
    // No event loop has run since the call, so an answer here could only have come from inside
    // write().
    QVERIFY(answers.isEmpty());
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY2(answers.first().ok(), qPrintable(answers.first().error));

    store.read(QStringLiteral("entry"), &receiver, [&](const SecretStore::Result &result) { answers << result; });
    QCOMPARE(answers.size(), 1);
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(answers.last().secret, QStringLiteral("async"));
}

void TestSecretStore::answerForAGoneReceiverGoesNowhere()
{
    const SecretStore store(QStringLiteral("Velkor Palisor test"));
    bool answered = false;
    auto receiver = std::make_unique<QObject>();
    store.write(QStringLiteral("entry"), QStringLiteral("late"), receiver.get(),
                [&answered](const SecretStore::Result &) { answered = true; });
    // Gone before the event loop can deliver the answer. The write itself still takes effect, as
    // the read below shows.
    receiver.reset();
    // The store takes requests in turn: once a later one is answered, the first
    // one's answer has come, and found no one.
    QCOMPARE(BlockingSecretStore(QStringLiteral("Velkor Palisor test")).read(QStringLiteral("entry")).secret,
             QStringLiteral("late"));
    QVERIFY(!answered);
}

QTEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
