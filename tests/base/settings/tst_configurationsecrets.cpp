#include "base/settings/Configuration.h"

#include "BlockingSecretStore.h"
#include "SettingsSaves.h"
#include "TestSupport.h"
#include "base/diagnostics/Logger.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using VelkorPalisor::Configuration;

// The SMTP password of the settings against a real Secret Service: a private GNOME
// Keyring on a private session bus (tools/keyring-session.sh).
namespace {

QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<QSettings> iniOf(const TempAppDir &dir)
{
    auto settings = std::make_unique<QSettings>(dir.file(QStringLiteral("setting.ini")), QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    return settings;
}

QString encode(const QString &password)
{
    return QString::fromLatin1(password.toUtf8().toBase64());
}

// Loads and waits until the store has answered for the password.
bool loadAndWait(Configuration &c)
{
    QSignalSpy loaded(&c, &Configuration::smtpPasswordLoaded);
    c.loadSettings();
    return loaded.wait(20000);
}

// Saves and waits for the store's answer: true when setting.ini was written and the
// answer came; `persisted` receives it.
bool saveAndWait(Configuration &c, bool *persisted = nullptr)
{
    QSignalSpy saved(&c, &Configuration::smtpPasswordSaved);
    if (!SettingsSaves::saved(c) || (saved.isEmpty() && !saved.wait(20000)))
        return false;
    // The store's confirmation asks for the older key's removal from setting.ini.
    if (!SettingsSaves::written(c).isEmpty())
        return false;
    if (persisted)
        *persisted = saved.first().first().toBool();
    return true;
}

const BlockingSecretStore stationStore(QStringLiteral("Velkor Palisor"));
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
    void passwordGivenWhileLoadingWinsOverTheStore();
    void saveRightAfterLoadMovesTheLegacyKey();
    void mailHeldUntilTheStoreAnswers();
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
    const QString password = QStringLiteral("Z\u00e4un-Nacht \u20ac 3am");
    Logger log(dir.file(QStringLiteral("Log.txt")));
    log.setEnabled(true);
    {
        Configuration c(nullptr);
        QVERIFY(loadAndWait(c));
        QVERIFY(c.smtpPassword.isEmpty());
        c.smtpPassword = encode(password);
        bool persisted = false;
        QVERIFY(saveAndWait(c, &persisted));
        QVERIFY(persisted);
        QVERIFY(c.isSmtpPasswordPersisted());
    }
    QCOMPARE(stationStore.read(entry).secret, password);

    Configuration c(nullptr);
    QVERIFY(loadAndWait(c));
    QCOMPARE(c.smtpPassword, encode(password));
    QCOMPARE(c.smtpSettings().password, password);

    const QByteArray ini = fileBytes(dir.file(QStringLiteral("setting.ini")));
    QVERIFY(!ini.isEmpty());
    QVERIFY(!ini.contains(password.toUtf8()));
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
    QVERIFY(loadAndWait(c));
    QCOMPARE(c.smtpSettings().password, password);
    // Loading alone moves nothing.
    QVERIFY(iniOf(dir)->contains(QStringLiteral("SmtpPassword")));
    QCOMPARE(stationStore.read(entry).status, SecretStore::Status::NotFound);

    QVERIFY(saveAndWait(c));
    QCOMPARE(stationStore.read(entry).secret, password);
    QVERIFY(!iniOf(dir)->contains(QStringLiteral("SmtpPassword")));
    QVERIFY(!fileBytes(dir.file(QStringLiteral("setting.ini"))).contains(encode(password).toLatin1()));

    Configuration next(nullptr);
    QVERIFY(loadAndWait(next));
    QCOMPARE(next.smtpSettings().password, password);
}

void TestConfigurationSecrets::storeEntryWinsOverLegacyKey()
{
    TempAppDir dir;
    QVERIFY(stationStore.write(entry, QStringLiteral("from store")).ok());
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), encode(QStringLiteral("stale")));
    Configuration c(nullptr);
    QVERIFY(loadAndWait(c));
    QCOMPARE(c.smtpSettings().password, QStringLiteral("from store"));
    QVERIFY(saveAndWait(c));
    QVERIFY(!iniOf(dir)->contains(QStringLiteral("SmtpPassword")));
    QCOMPARE(stationStore.read(entry).secret, QStringLiteral("from store"));
}

void TestConfigurationSecrets::clearedPasswordLeavesTheStore()
{
    TempAppDir dir;
    QVERIFY(stationStore.write(entry, QStringLiteral("old")).ok());
    Configuration c(nullptr);
    QVERIFY(loadAndWait(c));
    c.smtpPassword.clear();
    QVERIFY(saveAndWait(c));
    QCOMPARE(stationStore.read(entry).status, SecretStore::Status::NotFound);
}

// A password set while the store is still being read is the newer one: the store's
// answer does not replace it, and the save puts it into the store.
void TestConfigurationSecrets::passwordGivenWhileLoadingWinsOverTheStore()
{
    TempAppDir dir;
    QVERIFY(stationStore.write(entry, QStringLiteral("older")).ok());
    Configuration c(nullptr);
    QSignalSpy loaded(&c, &Configuration::smtpPasswordLoaded);
    c.loadSettings();
    QVERIFY(c.isSmtpPasswordLoading());
    c.smtpPassword = encode(QStringLiteral("newer"));
    QVERIFY(saveAndWait(c));
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(c.smtpSettings().password, QStringLiteral("newer"));
    QCOMPARE(stationStore.read(entry).secret, QStringLiteral("newer"));
}

// The station saves its settings right after loading them, before the store has
// answered: that save keeps the password the load finds, and moves a legacy key.
void TestConfigurationSecrets::saveRightAfterLoadMovesTheLegacyKey()
{
    TempAppDir dir;
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), encode(QStringLiteral("legacy")));
    Configuration c(nullptr);
    c.loadSettings();
    QVERIFY(c.smtpPassword.isEmpty());
    bool persisted = false;
    QVERIFY(saveAndWait(c, &persisted));
    QVERIFY(persisted);
    QCOMPARE(c.smtpSettings().password, QStringLiteral("legacy"));
    QCOMPARE(stationStore.read(entry).secret, QStringLiteral("legacy"));
    QVERIFY(!iniOf(dir)->contains(QStringLiteral("SmtpPassword")));
}

void TestConfigurationSecrets::mailHeldUntilTheStoreAnswers()
{
    TempAppDir dir;
    QVERIFY(stationStore.write(entry, QStringLiteral("from store")).ok());
    Configuration c(nullptr);
    c.loadSettings();
    QStringList passwords;
    c.withSmtpSettings(&c, [&passwords](const SmtpSettings &account) { passwords << account.password; });
    QVERIFY(passwords.isEmpty());
    QTRY_COMPARE(passwords, QStringList{QStringLiteral("from store")});
}

void TestConfigurationSecrets::legacyKeyStaysWhileTheKeyringIsLocked()
{
    TempAppDir dir;
    const QString encoded = encode(QStringLiteral("kept"));
    iniOf(dir)->setValue(QStringLiteral("SmtpPassword"), encoded);
    Configuration c(nullptr);
    QVERIFY(loadAndWait(c));

    // The store refuses the write. (Runs last: the keyring stays locked.)
    QVERIFY(TestSupport::lockLoginKeyring());
    bool persisted = true;
    QVERIFY(saveAndWait(c, &persisted));
    QVERIFY(!persisted);
    QVERIFY(!c.isSmtpPasswordPersisted());
    QCOMPARE(iniOf(dir)->value(QStringLiteral("SmtpPassword")).toString(), encoded);
}

QTEST_GUILESS_MAIN(TestConfigurationSecrets)
#include "tst_configurationsecrets.moc"
