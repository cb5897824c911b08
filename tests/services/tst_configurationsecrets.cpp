/*
 * Follows the SMTP password between Configuration, the secret store and setting.ini. Each test
 * makes its own application folder, and init removes the store entry first, so a test begins with
 * only what it puts there. Configuration holds the password as Base64 in smtpPassword and gives it
 * decoded through smtpSettings(); loadSettings fills it and saveSettings moves it to the store.
 * The tests then look at the store and the ini file directly, not through the object that wrote
 * them.
 */
#include "services/Configuration.h"

#include "TestSupport.h"
#include "platform/keychain/SecretStore.h"
#include "services/Logger.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

using VelkorPalisor::Configuration;

// The SMTP password of the settings against a real Secret Service: a private GNOME
// Keyring on a private session bus (tools/keyring-session.sh).
namespace {

QStringList capturedMessages;
// Takes the place of the current Qt message handler and forwards nothing, so messages are only
// collected while it is installed.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

// Gives empty bytes when the file cannot be opened. A check that something is absent would then
// pass for a missing file, so the caller has to rule that out itself.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens the ini file anew on each call. Used as a temporary, the QSettings object is destroyed at
// the end of the statement, which writes a changed value to disk before Configuration loads it.
std::unique_ptr<QSettings> iniOf(const TempAppDir &dir)
{
    auto settings = std::make_unique<QSettings>(dir.file(QStringLiteral("setting.ini")), QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

// The form smtpPassword and the legacy ini key hold: Base64 over UTF-8, so "kept" becomes
// "a2VwdA==".
QString encode(const QString &password)
{
    return QString::fromLatin1(password.toUtf8().toBase64());
}

// Service and key have to match the ones Configuration uses, or these checks would look at a
// different entry.
const SecretStore stationStore(QStringLiteral("Velkor Palisor"));
const QString entry = QStringLiteral("SmtpPassword");

} // namespace

class TestConfigurationSecrets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void passwordRoundTripsThroughTheStore();
    void legacyKeyMigratesAfterConfirmedWrite();
    void storeEntryWinsOverLegacyKey();
    void clearedPasswordLeavesTheStore();
    // Qt Test runs the slots in the order they are declared, so this one has to stay last.
    void legacyKeyStaysWhileTheKeyringIsLocked();
};

void TestConfigurationSecrets::init()
{
    QVERIFY(stationStore.remove(entry).ok());
    capturedMessages.clear();
    qInstallMessageHandler(captureMessage);
}

void TestConfigurationSecrets::cleanupTestCase()
{
    qInstallMessageHandler(nullptr);
}

void TestConfigurationSecrets::passwordRoundTripsThroughTheStore()
{
    TempAppDir dir;
    // The euro sign lies outside Latin-1, so a conversion through Latin-1 anywhere on the way
    // would change the password.
    const QString password = QStringLiteral("Z\u00e4un-Nacht \u20ac 3am");
    Logger log(dir.file(QStringLiteral("Log.txt")));
    log.setEnabled(true);
    {
        Configuration c(nullptr);
        c.loadSettings();
        QVERIFY(c.smtpPassword.isEmpty());
        c.smtpPassword = encode(password);
        QVERIFY(c.saveSettings());
        QVERIFY(c.isSmtpPasswordPersisted());
    }
    QCOMPARE(stationStore.read(entry).secret, password);

    // A second object after the first is gone: its password can only come from what was saved.
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.smtpPassword, encode(password));
    QCOMPARE(c.smtpSettings().password, password);

    const QByteArray ini = fileBytes(dir.file(QStringLiteral("setting.ini")));
    QVERIFY(!ini.isEmpty());
    QVERIFY(!ini.contains(password.toUtf8()));
    // The Base64 form is searched for as well, since anyone can turn it back into the password.
    QVERIFY(!ini.contains(encode(password).toLatin1()));
    for (const QString &message : capturedMessages)
        QVERIFY(!message.contains(password) && !message.contains(encode(password)));
    const QByteArray textLog = fileBytes(dir.file(QStringLiteral("Log.txt")));
    QVERIFY(!textLog.contains(password.toUtf8()));
    QVERIFY(!textLog.contains(encode(password).toLatin1()));
}

void TestConfigurationSecrets::legacyKeyMigratesAfterConfirmedWrite()
{
    TempAppDir dir;
    const QString password = QStringLiteral("legacy \u00fc");
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), encode(password));
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.smtpSettings().password, password);
    // Loading alone moves nothing.
    QVERIFY(iniOf(dir)->contains(QStringLiteral("SmtpPassword")));
    QCOMPARE(stationStore.read(entry).status, SecretStore::Status::NotFound);

    QVERIFY(c.saveSettings());
    QCOMPARE(stationStore.read(entry).secret, password);
    QVERIFY(!iniOf(dir)->contains(QStringLiteral("SmtpPassword")));
    QVERIFY(!fileBytes(dir.file(QStringLiteral("setting.ini"))).contains(encode(password).toLatin1()));

    // The legacy key is gone by now, which leaves the store as the only source for this object.
    Configuration next(nullptr);
    next.loadSettings();
    QCOMPARE(next.smtpSettings().password, password);
}

void TestConfigurationSecrets::storeEntryWinsOverLegacyKey()
{
    TempAppDir dir;
    QVERIFY(stationStore.write(entry, QStringLiteral("from store")).ok());
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), encode(QStringLiteral("stale")));
    Configuration c(nullptr);
    c.loadSettings();
    QCOMPARE(c.smtpSettings().password, QStringLiteral("from store"));
    // Saving drops the outdated key and must not let its value reach the store.
    QVERIFY(c.saveSettings());
    QVERIFY(!iniOf(dir)->contains(QStringLiteral("SmtpPassword")));
    QCOMPARE(stationStore.read(entry).secret, QStringLiteral("from store"));
}

void TestConfigurationSecrets::clearedPasswordLeavesTheStore()
{
    TempAppDir dir;
    QVERIFY(stationStore.write(entry, QStringLiteral("old")).ok());
    Configuration c(nullptr);
    c.loadSettings();
    // An empty password is saved by removing the entry, not by storing an empty secret.
    c.smtpPassword.clear();
    QVERIFY(c.saveSettings());
    QCOMPARE(stationStore.read(entry).status, SecretStore::Status::NotFound);
}

void TestConfigurationSecrets::legacyKeyStaysWhileTheKeyringIsLocked()
{
    TempAppDir dir;
    const QString encoded = encode(QStringLiteral("kept"));
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), encoded);
    Configuration c(nullptr);
    c.loadSettings();

    // The store refuses the write. (Runs last: the keyring stays locked.)
    QVERIFY(TestSupport::lockLoginKeyring());
    // Saving succeeds as a whole although the password did not reach the store;
    // isSmtpPasswordPersisted reports that part separately. The legacy key must survive, being the
    // only lasting copy.
    QVERIFY(c.saveSettings());
    QVERIFY(!c.isSmtpPasswordPersisted());
    QCOMPARE(iniOf(dir)->value(QStringLiteral("SmtpPassword")).toString(), encoded);
}

QTEST_MAIN(TestConfigurationSecrets)
#include "tst_configurationsecrets.moc"
