#include "gui/admin/SettingDlg.h"

#include "base/diagnostics/Clock.h"
#include "base/mail/SmtpPasswordKeeper.h"
#include "base/platform/smtp/SmtpClient.h"
#include "base/settings/Configuration.h"
#include "gui/session/CurrentUser.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"

#include "BlockingSecretStore.h"
#include "SettingsSaves.h"
#include "SignedInUser.h"
#include "SmtpTestServer.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <limits>
#include <memory>

using VelkorPalisor::Configuration;
using Mode = SmtpTestServer::Mode;
Q_DECLARE_METATYPE(SmtpTestServer::Mode)

// The settings dialog against the real settings object, a real secret store (a
// private GNOME Keyring on a private session bus, tools/keyring-session.sh) and a
// real SMTP server on 127.0.0.1.
namespace {

const BlockingSecretStore stationStore(QStringLiteral("Velkor Palisor"));
const QString storeEntry = QStringLiteral("SmtpPassword");
const QString Password = QStringLiteral("Z\u00e4un-Nacht \u20ac 3am");

// The user-action line of a test mail from the typed account of mailDialogFor().
QString testMailLine(int port, const QString &type, const QString &outcome)
{
    return QStringLiteral("Settings|Test mail from palisor@example.org to guard@example.org, chief@example.org, "
                          "night@example.org through 127.0.0.1:%1 (%2): %3")
        .arg(port)
        .arg(type, outcome);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every value the settings object saves, by its setting key; the password as plain text.
QVariantMap settingsOf(const Configuration &c)
{
    return {
        {"Palette", c.palette},
        {"TextAlarmBGColorMode", c.textAlarmBGColorMode},
        {"AlarmCaption", c.alarmCaption},
        {"TextAlarmMode", c.textAlarmMode},
        {"SoundAlarmActive", c.soundAlarmActive},
        {"AL_KeepDays", c.alKeepDays},
        {"UL_KeepDays", c.ulKeepDays},
        {"VL_KeepDays", c.vlKeepDays},
        {"AL_LastClear", c.alLastClear},
        {"UL_LastClear", c.ulLastClear},
        {"VL_LastClear", c.vlLastClear},
        {"LoadLastFile", c.loadLastFile},
        {"recentFileList", c.recentFileList},
        {"Scale", c.scale},
        {"LockScreen", c.lockScreen},
        {"DockTWNC", c.dockTWNC},
        {"DockTWS", c.dockTWS},
        {"DockTalvik", c.dockTalvik},
        {"DockAlarmLog", c.dockAlarmLog},
        {"DockTree", c.dockTree},
        {"DockProperty", c.dockProperty},
        {"SmtpHost", c.smtpHost},
        {"SmtpContype", c.smtpContype},
        {"SmtpAuth", c.smtpAuth},
        {"SmtpUsername", c.smtpUsername},
        {"SmtpPassword", SmtpPasswordKeeper::decode(c.smtpPassword)},
        {"SmtpPort", c.smtpPort},
        {"SmtpSender", c.smtpSender},
        {"SmtpRecipients", c.smtpRecipients},
        {"SmtpSubject", c.smtpSubject},
    };
}

template <typename T>
T *child(QWidget &dialog, const char *name)
{
    return dialog.findChild<T *>(QLatin1String(name));
}

// Runs execSettings: once the dialog is open, `edit` works on the form and then
// `button` closes it.
int runDialog(SettingDlg &dialog, const std::function<void()> &edit, const char *button)
{
    QTimer::singleShot(0, &dialog, [&dialog, edit, button] {
        edit();
        QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
    });
    return dialog.execSettings();
}

// A settings object far from the defaults, so that a value the dialog wrongly writes shows.
void giveDistinctValues(Configuration &c)
{
    c.palette = "DarkBlue";
    c.alarmCaption = "INTRUDER";
    c.textAlarmMode = 1;
    c.soundAlarmActive = false;
    c.alKeepDays = 11;
    c.ulKeepDays = 12;
    c.vlKeepDays = 13;
    c.alLastClear = QDate(2026, 1, 2);
    c.loadLastFile = false;
    c.recentFileList = QStringList{"/srv/north.xml", "/srv/south.xml"};
    c.scale = 4;
    c.lockScreen = true;
    c.dockTWS = false;
    c.smtpHost = "old.example.org";
    c.smtpContype = 2;
    c.smtpAuth = true;
    c.smtpUsername = "old user";
    c.smtpPassword = SmtpPasswordKeeper::encode("old password");
    c.smtpPort = 587;
    c.smtpSender = "old@example.org";
    c.smtpRecipients = "guard@example.org";
    c.smtpSubject = "Old subject";
}

// The user-action lines a spy caught, as "subject|message".
QStringList auditLines(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &line : spy)
        lines << line.at(0).toString() + '|' + line.at(1).toString();
    return lines;
}

// Types a new value into every field of the general and mail tabs.
void editEveryField(SettingDlg &dialog)
{
    child<QSpinBox>(dialog, "spnAlarm")->setValue(5);
    child<QSpinBox>(dialog, "spnUser")->setValue(1);
    child<QSpinBox>(dialog, "spnVoltage")->setValue(99);
    child<QCheckBox>(dialog, "chkLoadLastFile")->setChecked(true);
    child<QLineEdit>(dialog, "edtSmtpHost")->setText("  mail.example.org \t");
    child<QSpinBox>(dialog, "spnPort")->setValue(2525);
    child<QComboBox>(dialog, "cbContype")->setCurrentIndex(0);
    child<QCheckBox>(dialog, "chkAuth")->setChecked(false);
    child<QLineEdit>(dialog, "edtUsername")->setText(" night   guard ");
    child<QLineEdit>(dialog, "edtPassword")->setText(Password);
    child<QLineEdit>(dialog, "edtSender")->setText(" palisor@example.org");
    child<QLineEdit>(dialog, "edtRecipients")->setText("a@example.org;  b@example.org");
    child<QLineEdit>(dialog, "edtSubject")->setText("  Night  check ");
}

} // namespace

class TestSettingDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void formOffersTheSettingsFields();
    void untouchedFormIsShownAndStoredBack_data();
    void untouchedFormIsShownAndStoredBack();
    void acceptStoresExactlyTheDialogsSettings();
    void cancelStoresNothing();
    void acceptReportsAFailedSave();
    void passwordShownOnceTheStoreAnswers_data();
    void passwordShownOnceTheStoreAnswers();
    void keptDaysLoweredOnlyWithClearLog_data();
    void keptDaysLoweredOnlyWithClearLog();
    void keptDaysJudgedAgainstTheStoredDays_data();
    void keptDaysJudgedAgainstTheStoredDays();
    void acceptAsksTheRightAgain();
    void soundActionAsksTheRightAgain();

    void testMessageReachesTheServer_data();
    void testMessageReachesTheServer();
    void testMessageFailureNamesTheStage_data();
    void testMessageFailureNamesTheStage();
    void storedPasswordGoesOnlyToItsServer_data();
    void storedPasswordGoesOnlyToItsServer();
    void dialogStaysResponsiveWhileTheTestRuns();
    void closingTheDialogAbortsARunningTest();

    // Runs last: it locks the keyring for the rest of the session.
    void warnsWhenThePasswordCannotBeKept_data();
    void warnsWhenThePasswordCannotBeKept();

private:
    // Opens a fresh settings object over the temporary directory's setting.ini.
    void reopenConfiguration();
    // The dialog, shown, with a typed account of the server at `port` in its mail tab.
    std::unique_ptr<SettingDlg> mailDialogFor(int port, int contype = 0, bool authentication = false);

    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<Configuration> m_config;
    std::unique_ptr<Prompt::Script> m_prompts;
    // Who may change the settings.
    std::unique_ptr<SignedInUser> m_user;
    // The server that takes the login "station" with the stored password, one for
    // every row of the cases that send to it: each row counts from where it started.
    std::unique_ptr<SmtpTestServer> m_loginServer;
    // Asked by the windows before their effects; no lock, refusals only shown.
    const RightsGate m_rights;
};

void TestSettingDlg::init()
{
    QVERIFY(stationStore.remove(storeEntry).ok());
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    reopenConfiguration();
    m_prompts = std::make_unique<Prompt::Script>();
    m_user = std::make_unique<SignedInUser>();
    QVERIFY(m_user->isReady());
}

void TestSettingDlg::cleanup()
{
    m_user.reset();
    m_prompts.reset();
    m_config.reset();
    m_dir.reset();
    SmtpClient::setCaCertificatesFile(QString());
    Intervals::setCurrent(Intervals());
}

void TestSettingDlg::cleanupTestCase()
{
    m_loginServer.reset();
}

void TestSettingDlg::reopenConfiguration()
{
    m_config.reset();
    m_config = std::make_unique<Configuration>(nullptr);
    QSignalSpy loaded(m_config.get(), &Configuration::smtpPasswordLoaded);
    m_config->loadSettings();
    QVERIFY(loaded.wait(20000));
}

void TestSettingDlg::formOffersTheSettingsFields()
{
    SettingDlg dialog(m_rights);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    auto *tabs = child<QTabWidget>(dialog, "tabWidget");
    QStringList tabTitles;
    for (int i = 0; i < tabs->count(); ++i)
        tabTitles << tabs->tabText(i);
    QCOMPARE(tabTitles, (QStringList{"Visual Alarms", "Alarm condition", "Miscellaneous", "Mail settings"}));
    QCOMPARE(tabs->currentIndex(), 0);
    // Every log keeps a day at least: the midnight clean-up never empties one. The
    // boxes take as many days as a setting holds.
    for (const char *name : {"spnAlarm", "spnUser", "spnVoltage"}) {
        QCOMPARE(child<QSpinBox>(dialog, name)->minimum(), 1);
        QCOMPARE(child<QSpinBox>(dialog, name)->maximum(), std::numeric_limits<qint32>::max());
    }
    QCOMPARE(child<QSpinBox>(dialog, "spnPort")->maximum(), 99999);
    auto *contype = child<QComboBox>(dialog, "cbContype");
    QCOMPARE(contype->count(), 3);
    QCOMPARE((QStringList{contype->itemText(0), contype->itemText(1), contype->itemText(2)}),
             (QStringList{"TCP", "SSL", "TLS"}));
    QCOMPARE(child<QLineEdit>(dialog, "edtPassword")->echoMode(), QLineEdit::Password);
    auto *message = child<QPlainTextEdit>(dialog, "teMessage");
    QCOMPARE(message->toPlainText(), QStringLiteral("Alarm!\nPalisor reports about alarm."));
    QCOMPARE(message->placeholderText(), QStringLiteral("Enter hear the text of message"));
}

void TestSettingDlg::untouchedFormIsShownAndStoredBack_data()
{
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<int>("shownDays");
    QTest::addColumn<int>("storedDays");
    QTest::addColumn<int>("contype");
    QTest::addColumn<int>("shownContype");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("storedHost");
    QTest::addColumn<QString>("subject");

    QTest::newRow("plain values") << 7 << 7 << 7 << 1 << 1 << "mail.example.org" << "mail.example.org"
                                  << "Night check";
    // A year of days shows as it is; a type outside 0..2 leaves no selection and comes
    // back as -1.
    QTest::newRow("a year, type out of range, blanks") << 365 << 365 << 365 << 5 << -1 << "  mail.example.org \t"
                                                       << "mail.example.org" << "  spaced  subject ";
    // The stored empty subject replaces the form's own text; a stored 0 days shows as
    // the one day a log keeps at least, and an untouched box keeps the stored value.
    QTest::newRow("zero days, empty subject") << 0 << 1 << 0 << 0 << 0 << "" << "" << "";
    // Read back, a negative count is no number of days: the default, the file's text kept.
    QTest::newRow("hand-edited negative days") << -5 << 1 << 30 << 0 << 0 << "" << "" << "";
}

void TestSettingDlg::untouchedFormIsShownAndStoredBack()
{
    QFETCH(int, keepDays);
    QFETCH(int, shownDays);
    QFETCH(int, storedDays);
    QFETCH(int, contype);
    QFETCH(int, shownContype);
    QFETCH(QString, host);
    QFETCH(QString, storedHost);
    QFETCH(QString, subject);

    m_config->alKeepDays = m_config->ulKeepDays = m_config->vlKeepDays = keepDays;
    m_config->smtpContype = contype;
    m_config->smtpHost = host;
    m_config->smtpSubject = subject;
    m_config->smtpUsername = " night   guard ";
    m_config->smtpPassword = SmtpPasswordKeeper::encode(Password);
    m_config->loadLastFile = false;

    SettingDlg dialog(m_rights);
    QVariantMap shown;
    const int result = runDialog(
        dialog,
        [&] {
            shown["days"] = QList<QVariant>{child<QSpinBox>(dialog, "spnAlarm")->value(),
                                            child<QSpinBox>(dialog, "spnUser")->value(),
                                            child<QSpinBox>(dialog, "spnVoltage")->value()};
            shown["contype"] = child<QComboBox>(dialog, "cbContype")->currentIndex();
            shown["host"] = child<QLineEdit>(dialog, "edtSmtpHost")->text();
            shown["subject"] = child<QLineEdit>(dialog, "edtSubject")->text();
            shown["password"] = child<QLineEdit>(dialog, "edtPassword")->text();
            shown["loadLast"] = child<QCheckBox>(dialog, "chkLoadLastFile")->isChecked();
            shown["warning"] = !child<QLabel>(dialog, "lblPasswordNotKept")->isHidden();
        },
        "btnOK");
    QCOMPARE(result, int(QDialog::Accepted));

    QCOMPARE(shown["days"].toList(), (QList<QVariant>{shownDays, shownDays, shownDays}));
    QCOMPARE(shown["contype"].toInt(), shownContype);
    QCOMPARE(shown["host"].toString(), host);
    QCOMPARE(shown["subject"].toString(), subject);
    QCOMPARE(shown["password"].toString(), Password);
    QCOMPARE(shown["loadLast"].toBool(), false);
    QCOMPARE(shown["warning"].toBool(), false);

    reopenConfiguration();
    QCOMPARE(m_config->alKeepDays, storedDays);
    QCOMPARE(m_config->ulKeepDays, storedDays);
    QCOMPARE(m_config->vlKeepDays, storedDays);
    QCOMPARE(m_config->smtpContype, shownContype);
    QCOMPARE(m_config->smtpHost, storedHost);
    QCOMPARE(m_config->smtpUsername, QStringLiteral("night guard"));
    QCOMPARE(m_config->smtpSubject, subject);
    QCOMPARE(m_config->smtpSettings().password, Password);
    QVERIFY(m_prompts->shown().isEmpty());
}

void TestSettingDlg::acceptStoresExactlyTheDialogsSettings()
{
    giveDistinctValues(*m_config);
    const QList<AlarmCondition> conditions = m_config->alarmConditions;
    QVERIFY(!conditions.isEmpty());
    QVariantMap expected = settingsOf(*m_config);
    expected["AL_KeepDays"] = 5;
    expected["UL_KeepDays"] = 1;
    expected["VL_KeepDays"] = 99;
    expected["LoadLastFile"] = true;
    expected["SmtpHost"] = "mail.example.org";
    expected["SmtpPort"] = 2525;
    expected["SmtpContype"] = 0;
    expected["SmtpAuth"] = false;
    expected["SmtpUsername"] = "night guard";
    expected["SmtpPassword"] = Password;
    expected["SmtpSender"] = "palisor@example.org";
    expected["SmtpRecipients"] = "a@example.org; b@example.org";
    expected["SmtpSubject"] = "  Night  check ";

    SettingDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &SettingDlg::writeUserActionLog);
    QCOMPARE(runDialog(dialog, [&] { editEveryField(dialog); }, "btnOK"), int(QDialog::Accepted));
    QCOMPARE(settingsOf(*m_config), expected);
    QCOMPARE(m_config->alarmConditions, conditions);
    // One user-action line names the changed keys, never their values.
    QCOMPARE(audit.count(), 1);
    QCOMPARE(audit.at(0).at(0).toString(), QStringLiteral("Settings"));
    const QString line = audit.at(0).at(1).toString();
    QVERIFY2(line.startsWith(QLatin1String("Settings changed: ")), qPrintable(line));
    for (const char *key : {"AL_KeepDays", "SmtpHost", "SmtpUsername", "SmtpRecipients"})
        QVERIFY2(line.contains(QLatin1String(key)), qPrintable(line));
    QVERIFY2(!line.contains(QLatin1String("example.org")) && !line.contains(QLatin1String("night guard")),
             qPrintable(line));

    // Saved: a fresh settings object reads the same, the password from the store only.
    const QByteArray ini = fileBytes(m_dir->file(QStringLiteral("setting.ini")));
    QVERIFY(!ini.isEmpty());
    QVERIFY(!ini.contains(Password.toUtf8()));
    QVERIFY(!ini.contains(SmtpPasswordKeeper::encode(Password).toLatin1()));
    QVERIFY(!ini.contains("SmtpPassword"));
    QCOMPARE(stationStore.read(storeEntry).secret, Password);
    reopenConfiguration();
    QCOMPARE(settingsOf(*m_config), expected);
    QCOMPARE(m_config->alarmConditions, conditions);
    QVERIFY(m_prompts->shown().isEmpty());
}

void TestSettingDlg::cancelStoresNothing()
{
    giveDistinctValues(*m_config);
    QSignalSpy saved(m_config.get(), &Configuration::smtpPasswordSaved);
    QVERIFY(SettingsSaves::saved(*m_config));
    QVERIFY(!saved.isEmpty() || saved.wait(20000));
    const QVariantMap before = settingsOf(*m_config);
    const QByteArray iniBefore = fileBytes(m_dir->file(QStringLiteral("setting.ini")));

    SettingDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &SettingDlg::writeUserActionLog);
    QCOMPARE(runDialog(dialog, [&] { editEveryField(dialog); }, "btnCancel"), int(QDialog::Rejected));
    QCOMPARE(audit.count(), 0);
    QCOMPARE(settingsOf(*m_config), before);
    QCOMPARE(fileBytes(m_dir->file(QStringLiteral("setting.ini"))), iniBefore);
    QCOMPARE(stationStore.read(storeEntry).secret, QStringLiteral("old password"));
}

void TestSettingDlg::acceptReportsAFailedSave()
{
    // A folder in the settings file's place: the file cannot be written.
    const QString iniPath = m_dir->file(QStringLiteral("setting.ini"));
    QVERIFY(QFile::remove(iniPath));
    QVERIFY(QDir().mkdir(iniPath));

    SettingDlg dialog(m_rights);
    QCOMPARE(runDialog(dialog, [&] { editEveryField(dialog); }, "btnOK"), int(QDialog::Accepted));
    QCOMPARE(m_config->alKeepDays, 5);
    QCOMPARE(m_prompts->shown().size(), 1);
    QCOMPARE(int(m_prompts->shown().first().kind), int(Prompt::Kind::Warning));
    QCOMPARE(m_prompts->shown().first().text, QStringLiteral("The settings could not be saved."));
}

void TestSettingDlg::passwordShownOnceTheStoreAnswers_data()
{
    QTest::addColumn<bool>("acceptAtOnce");
    QTest::newRow("accepted after the password came") << false;
    QTest::newRow("accepted before the password came") << true;
}

// The dialog opened right after the settings were loaded, before the store answered:
// the password field, the server it belongs to and the test stay disabled until the
// password is there, and accepting meanwhile keeps the stored password instead of
// saving an empty one.
void TestSettingDlg::passwordShownOnceTheStoreAnswers()
{
    QFETCH(bool, acceptAtOnce);
    QVERIFY(stationStore.write(storeEntry, Password).ok());
    m_config.reset();
    m_config = std::make_unique<Configuration>(nullptr);
    m_config->loadSettings();

    SettingDlg dialog(m_rights);
    QVariantMap whileReading;
    QVariantMap afterwards;
    const int result = runDialog(
        dialog,
        [&] {
            auto *field = child<QLineEdit>(dialog, "edtPassword");
            auto *sendTest = child<QPushButton>(dialog, "btnSendTest");
            const auto state = [&] {
                bool server = true;
                for (const char *name : {"edtSmtpHost", "spnPort", "cbContype", "edtUsername"})
                    server = server && child<QWidget>(dialog, name)->isEnabled();
                return QVariantMap{{"field", field->isEnabled()},
                                   {"text", field->text()},
                                   {"send", sendTest->isEnabled()},
                                   {"server", server}};
            };
            whileReading = state();
            if (acceptAtOnce)
                return;
            QTRY_VERIFY(field->isEnabled());
            afterwards = state();
        },
        "btnOK");
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(whileReading, (QVariantMap{{"field", false}, {"text", QString()}, {"send", false}, {"server", false}}));
    if (!acceptAtOnce)
        QCOMPARE(afterwards, (QVariantMap{{"field", true}, {"text", Password}, {"send", true}, {"server", true}}));
    // An OK that changed no password waits for no answer of the store: the
    // password still comes, and the store keeps it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_config->isSmtpPasswordLoading(), WaitLimit::secretStoreMs);
    QCOMPARE(m_config->smtpSettings().password, Password);
    QCOMPARE(stationStore.read(storeEntry).secret, Password);
    QVERIFY(m_prompts->shown().isEmpty());
}

void TestSettingDlg::keptDaysLoweredOnlyWithClearLog_data()
{
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<bool>("clearLog");
    QTest::addColumn<QString>("refusedEffect");

    // The settings keep the alarm log 11 days, the user-action log 12, the voltage log 13.
    QTest::newRow("alarm log fewer, with clear_log") << QVariantMap{{"spnAlarm", 3}} << true << "";
    QTest::newRow("alarm log fewer") << QVariantMap{{"spnAlarm", 3}} << false << "keep the alarm log fewer days";
    QTest::newRow("user-action log fewer")
        << QVariantMap{{"spnUser", 3}} << false << "keep the user-action log fewer days";
    QTest::newRow("voltage log to one day")
        << QVariantMap{{"spnVoltage", 1}} << false << "keep the voltage log fewer days";
    QTest::newRow("two logs fewer") << QVariantMap{{"spnAlarm", 1}, {"spnVoltage", 2}} << false
                                    << "keep the alarm log and the voltage log fewer days";
    QTest::newRow("one more, one fewer")
        << QVariantMap{{"spnAlarm", 40}, {"spnUser", 3}} << false << "keep the user-action log fewer days";
    QTest::newRow("as many days") << QVariantMap{{"spnUser", 12}} << false << "";
    QTest::newRow("more days") << QVariantMap{{"spnAlarm", 40}, {"spnVoltage", 99}} << false << "";
}

// Keeping a log fewer days empties it sooner: only who may clear logs may do that.
// Refused, the dialog stays open with the kept days of the shortened logs shown
// again (a lengthened one keeps its typed value) and stores nothing; one "Rights"
// line says so.
void TestSettingDlg::keptDaysLoweredOnlyWithClearLog()
{
    QFETCH(QVariantMap, typed);
    QFETCH(bool, clearLog);
    QFETCH(QString, refusedEffect);
    const bool stored = refusedEffect.isEmpty();
    giveDistinctValues(*m_config);
    const QVariantMap kept{{"spnAlarm", 11}, {"spnUser", 12}, {"spnVoltage", 13}};
    QVERIFY(m_user->setRight(ClearLog, clearLog));
    QStringList rightsLines;
    const RightsGate rights([&rightsLines](const QString &subject, const QString &message) {
        rightsLines << subject + '|' + message;
    });

    SettingDlg dialog(rights);
    bool stayedOpen = false;
    QVariantMap shownAfterRefusal;
    QTimer::singleShot(0, &dialog, [&] {
        for (auto each = typed.cbegin(); each != typed.cend(); ++each)
            child<QSpinBox>(dialog, qPrintable(each.key()))->setValue(each.value().toInt());
        child<QCheckBox>(dialog, "chkLoadLastFile")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        // An accepted form waits, its buttons disabled, for the secret store.
        stayedOpen = dialog.isVisible() && child<QPushButton>(dialog, "btnOK")->isEnabled();
        for (auto each = kept.cbegin(); each != kept.cend(); ++each)
            shownAfterRefusal[each.key()] = child<QSpinBox>(dialog, qPrintable(each.key()))->value();
        if (stayedOpen)
            QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    const int result = dialog.execSettings();

    QCOMPARE(result, stored ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(stayedOpen, !stored);
    QVariantMap expected = kept;
    if (stored) {
        for (auto each = typed.cbegin(); each != typed.cend(); ++each)
            expected[each.key()] = each.value();
    }
    QCOMPARE((QVariantMap{{"spnAlarm", m_config->alKeepDays},
                          {"spnUser", m_config->ulKeepDays},
                          {"spnVoltage", m_config->vlKeepDays}}),
             expected);
    QCOMPARE(m_config->loadLastFile, stored);
    QStringList texts;
    for (const Prompt::Shown &each : m_prompts->shown())
        texts << each.text;
    if (stored) {
        QCOMPARE(texts, QStringList());
        QCOMPARE(rightsLines, QStringList());
        return;
    }
    QVariantMap shownAgain = kept;
    for (auto each = typed.cbegin(); each != typed.cend(); ++each) {
        if (each.value().toInt() > kept.value(each.key()).toInt())
            shownAgain[each.key()] = each.value();
    }
    QCOMPARE(shownAfterRefusal, shownAgain);
    QCOMPARE(texts, QStringList{QStringLiteral("You have no right to %1.").arg(refusedEffect)});
    QCOMPARE(rightsLines, QStringList{QStringLiteral("Rights|Refused to Installer: %1 (needs clear_log)")
                                          .arg(refusedEffect)});
}

void TestSettingDlg::keptDaysJudgedAgainstTheStoredDays_data()
{
    QTest::addColumn<int>("stored");
    // What is typed into every log's box; -1 leaves the boxes alone.
    QTest::addColumn<int>("typed");
    QTest::addColumn<bool>("clearLog");
    // The days every log keeps afterwards; -1 when OK is refused.
    QTest::addColumn<int>("kept");

    constexpr int untouched = -1;
    constexpr int refused = -1;
    // OK for another change keeps every stored value, whoever presses it.
    for (const int stored : {365, 99, 30, 0})
        QTest::addRow("%d stored, untouched", stored) << stored << untouched << false << stored;
    QTest::newRow("365 stored, 99 typed") << 365 << 99 << false << refused;
    QTest::newRow("365 stored, 30 typed") << 365 << 30 << false << refused;
    QTest::newRow("365 stored, 0 typed") << 365 << 0 << false << refused;
    QTest::newRow("365 stored, 365 typed") << 365 << 365 << false << 365;
    QTest::newRow("99 stored, 365 typed") << 99 << 365 << false << 365;
    QTest::newRow("99 stored, 30 typed") << 99 << 30 << false << refused;
    QTest::newRow("30 stored, 365 typed") << 30 << 365 << false << 365;
    QTest::newRow("30 stored, 99 typed") << 30 << 99 << false << 99;
    QTest::newRow("30 stored, 0 typed") << 30 << 0 << false << refused;
    QTest::newRow("0 stored, 365 typed") << 0 << 365 << false << 365;
    QTest::newRow("0 stored, 30 typed") << 0 << 30 << false << 30;
    // The box cannot go below the day a log keeps at least: nothing changed.
    QTest::newRow("0 stored, 0 typed") << 0 << 0 << false << 0;
    // Who may clear logs may keep them fewer days; a box never goes below a day.
    QTest::newRow("365 stored, 99 typed, with clear_log") << 365 << 99 << true << 99;
    QTest::newRow("365 stored, 0 typed, with clear_log") << 365 << 0 << true << 1;
    QTest::newRow("99 stored, 30 typed, with clear_log") << 99 << 30 << true << 30;
    QTest::newRow("30 stored, 0 typed, with clear_log") << 30 << 0 << true << 1;
    QTest::newRow("0 stored, 99 typed, with clear_log") << 0 << 99 << true << 99;
}

// The days a log keeps change only where the user changes them, and fewer days than
// stored need clear_log: an OK for any other change never shortens a log whose
// stored days the box shows differently.
void TestSettingDlg::keptDaysJudgedAgainstTheStoredDays()
{
    QFETCH(int, stored);
    QFETCH(int, typed);
    QFETCH(bool, clearLog);
    QFETCH(int, kept);
    m_config->alKeepDays = m_config->ulKeepDays = m_config->vlKeepDays = stored;
    m_config->loadLastFile = false;
    QVERIFY(m_user->setRight(ClearLog, clearLog));
    const char *const boxes[] = {"spnAlarm", "spnUser", "spnVoltage"};

    SettingDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &SettingDlg::writeUserActionLog);
    bool stayedOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        if (typed >= 0) {
            for (const char *box : boxes)
                child<QSpinBox>(dialog, box)->setValue(typed);
        }
        child<QCheckBox>(dialog, "chkLoadLastFile")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        // An accepted form waits, its buttons disabled, for the secret store.
        stayedOpen = dialog.isVisible() && child<QPushButton>(dialog, "btnOK")->isEnabled();
        if (stayedOpen)
            QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    });
    const int result = dialog.execSettings();

    if (kept < 0) {
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(m_prompts->shown().first().text,
                 QStringLiteral("You have no right to keep the alarm log, the user-action log and the voltage log "
                                "fewer days."));
        QCOMPARE((QList<int>{m_config->alKeepDays, m_config->ulKeepDays, m_config->vlKeepDays}),
                 (QList<int>{stored, stored, stored}));
        QVERIFY(!m_config->loadLastFile);
        return;
    }
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(m_prompts->shown().isEmpty());
    QCOMPARE(audit.size(), 1);
    const QString line = audit.first().at(1).toString();
    QCOMPARE(line.contains(QLatin1String("KeepDays")), kept != stored);
    reopenConfiguration();
    QCOMPARE((QList<int>{m_config->alKeepDays, m_config->ulKeepDays, m_config->vlKeepDays}),
             (QList<int>{kept, kept, kept}));
    QVERIFY(m_config->loadLastFile);
}

// The dialog stays usable while the station runs: OK asks for the right again, and a
// right taken away meanwhile closes the dialog with nothing stored.
void TestSettingDlg::acceptAsksTheRightAgain()
{
    giveDistinctValues(*m_config);
    const QVariantMap before = settingsOf(*m_config);
    SettingDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &SettingDlg::writeUserActionLog);
    const int result = runDialog(
        dialog,
        [&] {
            editEveryField(dialog);
            QVERIFY(m_user->setRight(EditWorkspace, false));
        },
        "btnOK");
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(settingsOf(*m_config), before);
    QCOMPARE(audit.count(), 0);
    QCOMPARE(m_prompts->shown().size(), 1);
    QCOMPARE(m_prompts->shown().first().text, QStringLiteral("You have no right to change the settings."));
}

// A sound action changes at once, not at OK: adding one asks the right there, and a
// refusal adds nothing and closes the dialog.
void TestSettingDlg::soundActionAsksTheRightAgain()
{
    const int soundActions = m_config->soundAlarms.size();
    SettingDlg dialog(m_rights);
    const int result = runDialog(
        dialog,
        [&] {
            QVERIFY(m_user->setRight(EditWorkspace, false));
            QTest::mouseClick(child<QToolButton>(dialog, "btnAddSoundAlarm"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        },
        "btnCancel");
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(m_config->soundAlarms.size(), soundActions);
    QCOMPARE(m_prompts->shown().size(), 1);
    QCOMPARE(m_prompts->shown().first().text, QStringLiteral("You have no right to change the settings."));
}

std::unique_ptr<SettingDlg> TestSettingDlg::mailDialogFor(int port, int contype, bool authentication)
{
    auto dialog = std::make_unique<SettingDlg>(m_rights);
    dialog->show();
    child<QLineEdit>(*dialog, "edtSmtpHost")->setText(" 127.0.0.1 ");
    child<QSpinBox>(*dialog, "spnPort")->setValue(port);
    child<QComboBox>(*dialog, "cbContype")->setCurrentIndex(contype);
    child<QCheckBox>(*dialog, "chkAuth")->setChecked(authentication);
    child<QLineEdit>(*dialog, "edtUsername")->setText("station");
    // Typed last: a change of the server or the user empties the password field.
    child<QLineEdit>(*dialog, "edtPassword")->setText(Password);
    child<QLineEdit>(*dialog, "edtSender")->setText("palisor@example.org");
    child<QLineEdit>(*dialog, "edtRecipients")->setText("guard@example.org; chief@example.org,,night@example.org;");
    child<QLineEdit>(*dialog, "edtSubject")->setText("Palisor test");
    return dialog;
}

void TestSettingDlg::testMessageReachesTheServer_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<int>("contype");
    QTest::addColumn<bool>("authentication");

    QTest::newRow("tcp, no login") << Mode::Plain << 0 << false;
    QTest::newRow("starttls, login") << Mode::StartTls << 2 << true;
    QTest::newRow("implicit tls, login") << Mode::Smtps << 1 << true;
}

void TestSettingDlg::testMessageReachesTheServer()
{
    QFETCH(Mode, mode);
    QFETCH(int, contype);
    QFETCH(bool, authentication);

    // The server always offers a login; without authentication none is made, so the
    // password does not leave the station.
    SmtpTestServer::Options options;
    options.mode = mode;
    options.user = "station";
    options.password = Password;
    options.loginRequired = authentication;
    SmtpTestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    SmtpClient::setCaCertificatesFile(server.certificateFile());
    const QVariantMap before = settingsOf(*m_config);

    auto dialog = mailDialogFor(server.port(), contype, authentication);
    QSignalSpy audit(dialog.get(), &SettingDlg::writeUserActionLog);
    QTest::mouseClick(child<QPushButton>(*dialog, "btnSendTest"), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(m_prompts->shown().size(), 1, 60000);
    const Prompt::Shown outcome = m_prompts->shown().first();
    QCOMPARE(int(outcome.kind), int(Prompt::Kind::Information));
    QCOMPARE(outcome.title, QStringLiteral("Info"));
    QCOMPARE(outcome.text, QStringLiteral("Message sent"));
    QVERIFY(child<QPushButton>(*dialog, "btnSendTest")->isEnabled());
    const char *const types[] = {"TCP", "SSL", "TLS"};
    QCOMPARE(auditLines(audit), QStringList{testMailLine(server.port(), QLatin1String(types[contype]), "sent")});
    // One connection and, with authentication, one login.
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.loginCount(), authentication ? 1 : 0);

    const QList<QJsonObject> mails = server.receivedMails();
    QCOMPARE(mails.size(), 1);
    const QJsonObject mail = mails.first();
    QCOMPARE(mail["mail_from"].toString(), QStringLiteral("palisor@example.org"));
    const QJsonArray recipients{"guard@example.org", "chief@example.org", "night@example.org"};
    QCOMPARE(mail["rcpt_tos"].toArray(), recipients);
    QCOMPARE(mail["subject"].toString(), QStringLiteral("Palisor test"));
    QCOMPARE(mail["body"].toString(), QStringLiteral("Alarm!\r\nPalisor reports about alarm."));
    QCOMPARE(mail["authenticated"].toBool(), authentication);
    QCOMPARE(mail["mechanism"].toString(), authentication ? QStringLiteral("LOGIN") : QString());
    // The test stores nothing.
    QCOMPARE(settingsOf(*m_config), before);
}

void TestSettingDlg::testMessageFailureNamesTheStage_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QString>("serverPassword");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<int>("refusedMails");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("audited");
    QTest::addColumn<int>("connections");

    QTest::newRow("unreachable server") << false << "" << Password << 0 << "MAIL: Failed to connect to host!"
                                        << "failed to connect" << 0;
    QTest::newRow("refused login") << true << "another password" << Password << 0 << "MAIL: Failed to login!"
                                   << "failed to log in" << 1;
    QTest::newRow("refused mail") << true << "" << Password << 1 << "MAIL: Failed to send mail!"
                                  << "failed to send" << 1;
    // An empty secret is never offered to the server: refused before connecting.
    QTest::newRow("authentication without a password")
        << true << Password << "" << 0
        << "MAIL: Authentication is on, but no password is given. Type the password, or switch authentication off."
        << "refused, no password for the login" << 0;
}

void TestSettingDlg::testMessageFailureNamesTheStage()
{
    QFETCH(bool, reachable);
    QFETCH(QString, serverPassword);
    QFETCH(QString, typedPassword);
    QFETCH(int, refusedMails);
    QFETCH(QString, text);
    QFETCH(QString, audited);
    QFETCH(int, connections);

    SmtpTestServer::Options options;
    if (!serverPassword.isEmpty()) {
        options.user = "station";
        options.password = serverPassword;
    }
    options.refuseFirstMails = refusedMails;
    SmtpTestServer server(options);
    if (reachable)
        QVERIFY2(server.start(), qPrintable(server.errorString()));

    const int port = reachable ? server.port() : SmtpTestServer::unusedPort();
    auto dialog = mailDialogFor(port, 0, !serverPassword.isEmpty());
    child<QLineEdit>(*dialog, "edtPassword")->setText(typedPassword);
    QSignalSpy audit(dialog.get(), &SettingDlg::writeUserActionLog);
    QTest::mouseClick(child<QPushButton>(*dialog, "btnSendTest"), Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(m_prompts->shown().size(), 1, 60000);
    const Prompt::Shown outcome = m_prompts->shown().first();
    QCOMPARE(int(outcome.kind), int(Prompt::Kind::Critical));
    QCOMPARE(outcome.title, QStringLiteral("Error"));
    QCOMPARE(outcome.text, text);
    QVERIFY(child<QPushButton>(*dialog, "btnSendTest")->isEnabled());
    QVERIFY(dialog->isVisible());
    if (reachable) {
        QVERIFY(server.receivedMails().isEmpty());
        QCOMPARE(server.connectionCount(), connections);
        QCOMPARE(server.loginCount(), connections > 0 && !serverPassword.isEmpty() ? 1 : 0);
    }
    QCOMPARE(auditLines(audit), QStringList{testMailLine(port, "TCP", audited)});
}

void TestSettingDlg::storedPasswordGoesOnlyToItsServer_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("passwordKept");

    // The server at 127.0.0.1 takes the login "station" with the stored password. Each
    // row stores an account that differs from it in one field (or not at all), then
    // types the server's value in the form ("field=value", in order) and sends the test.
    QTest::newRow("untouched") << QVariantMap() << QStringList() << true;
    QTest::newRow("another field") << QVariantMap() << QStringList{"Subject=Night check"} << true;
    // The stored password may send a typed text from a typed sender to typed
    // recipients: the user-action line names them.
    QTest::newRow("sender and recipients typed")
        << QVariantMap() << QStringList{"Sender=night@example.org", "Recipients=a@example.org; b@example.org"} << true;
    QTest::newRow("blanks around the host") << QVariantMap() << QStringList{"SmtpHost= 127.0.0.1 "} << true;
    QTest::newRow("host typed") << QVariantMap{{"host", "mail.invalid"}} << QStringList{"SmtpHost=127.0.0.1"}
                                << false;
    QTest::newRow("port typed") << QVariantMap{{"port", 2}} << QStringList{"port=server"} << false;
    QTest::newRow("connection type typed") << QVariantMap{{"type", 2}} << QStringList{"type=0"} << false;
    QTest::newRow("user typed") << QVariantMap{{"user", "old user"}} << QStringList{"Username=station"} << false;
    QTest::newRow("host changed and back")
        << QVariantMap() << QStringList{"SmtpHost=127.0.0.2", "SmtpHost=127.0.0.1"} << false;
    QTest::newRow("host typed, password typed again")
        << QVariantMap{{"host", "mail.invalid"}} << QStringList{"SmtpHost=127.0.0.1", "Password=" + Password} << true;
}

// The stored password belongs to the stored server, port, connection type and user: a
// change of any empties the password field, so neither the test nor, once accepted,
// the alerts send it anywhere else. Each test mail writes a user-action line with the
// server and the outcome, never the password.
void TestSettingDlg::storedPasswordGoesOnlyToItsServer()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, edits);
    QFETCH(bool, passwordKept);

    if (!m_loginServer) {
        SmtpTestServer::Options options;
        options.user = "station";
        options.password = Password;
        m_loginServer = std::make_unique<SmtpTestServer>(options);
        QVERIFY2(m_loginServer->start(), qPrintable(m_loginServer->errorString()));
    }
    const SmtpTestServer &server = *m_loginServer;
    const int mailsBefore = server.receivedMails().size();
    const int connectionsBefore = server.connectionCount();
    const int loginsBefore = server.loginCount();
    QVERIFY(connectionsBefore >= 0 && loginsBefore >= 0);
    m_config->smtpHost = stored.value("host", "127.0.0.1").toString();
    m_config->smtpPort = stored.value("port", server.port()).toInt();
    m_config->smtpContype = stored.value("type", 0).toInt();
    m_config->smtpUsername = stored.value("user", "station").toString();
    m_config->smtpAuth = true;
    m_config->smtpPassword = SmtpPasswordKeeper::encode(Password);
    m_config->smtpSender = "palisor@example.org";
    m_config->smtpRecipients = "guard@example.org";

    SettingDlg dialog(m_rights);
    QSignalSpy audit(&dialog, &SettingDlg::writeUserActionLog);
    QString passwordAtSend;
    QString senderAtSend;
    QString recipientsAtSend;
    const int result = runDialog(
        dialog,
        [&] {
            for (const QString &edit : edits) {
                const QString field = edit.section('=', 0, 0);
                const QString value = edit.section('=', 1);
                if (field == QLatin1String("port"))
                    child<QSpinBox>(dialog, "spnPort")->setValue(server.port());
                else if (field == QLatin1String("type"))
                    child<QComboBox>(dialog, "cbContype")->setCurrentIndex(value.toInt());
                else
                    child<QLineEdit>(dialog, qPrintable("edt" + field))->setText(value);
            }
            passwordAtSend = child<QLineEdit>(dialog, "edtPassword")->text();
            senderAtSend = child<QLineEdit>(dialog, "edtSender")->text();
            recipientsAtSend = child<QLineEdit>(dialog, "edtRecipients")->text().replace(';', ',');
            QTest::mouseClick(child<QPushButton>(dialog, "btnSendTest"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(m_prompts->shown().size(), 1, 60000);
        },
        "btnOK");
    QCOMPARE(result, int(QDialog::Accepted));

    QCOMPARE(passwordAtSend, passwordKept ? Password : QString());
    QCOMPARE(m_prompts->shown().value(0).text,
             passwordKept ? QStringLiteral("Message sent")
                          : QStringLiteral("MAIL: Authentication is on, but no password is given. Type the password, "
                                           "or switch authentication off."));
    QCOMPARE(server.receivedMails().size() - mailsBefore, passwordKept ? 1 : 0);
    // Without its password the test never reaches the server.
    QCOMPARE(server.connectionCount() - connectionsBefore, passwordKept ? 1 : 0);
    QCOMPARE(server.loginCount() - loginsBefore, passwordKept ? 1 : 0);
    const QStringList lines = auditLines(audit);
    QCOMPARE(lines.filter(QStringLiteral("Test mail")),
             QStringList{QStringLiteral("Settings|Test mail from %1 to %2 through 127.0.0.1:%3 (TCP): %4")
                             .arg(senderAtSend, recipientsAtSend)
                             .arg(server.port())
                             .arg(passwordKept ? QStringLiteral("sent")
                                               : QStringLiteral("refused, no password for the login"))});
    for (const QString &line : lines)
        QVERIFY2(!line.contains(Password), qPrintable(line));
    // Accepted: the alerts send what the form kept.
    QCOMPARE(m_config->smtpSettings().password, passwordKept ? Password : QString());
}

void TestSettingDlg::dialogStaysResponsiveWhileTheTestRuns()
{
    // A server that takes the connection and never greets: the test waits out its
    // connect time on the mail thread.
    QTcpServer silentServer;
    QVERIFY(silentServer.listen(QHostAddress::LocalHost));
    Intervals intervals;
    intervals.mailWaitMs = 1500;
    Intervals::setCurrent(intervals);

    auto dialog = mailDialogFor(silentServer.serverPort());
    auto *sendButton = child<QPushButton>(*dialog, "btnSendTest");
    QTest::mouseClick(sendButton, Qt::LeftButton);
    // The click came back before any outcome: the test runs elsewhere.
    QVERIFY(m_prompts->shown().isEmpty());
    QVERIFY(!sendButton->isEnabled());

    // The dialog's own event loop keeps serving input meanwhile.
    bool servedWhileWaiting = false;
    QTimer::singleShot(0, dialog.get(), [&] {
        QTest::keyClicks(child<QLineEdit>(*dialog, "edtSubject"), " typed");
        servedWhileWaiting = m_prompts->shown().isEmpty();
    });
    QTRY_VERIFY(servedWhileWaiting);
    QCOMPARE(child<QLineEdit>(*dialog, "edtSubject")->text(), QStringLiteral("Palisor test typed"));

    QTRY_COMPARE_WITH_TIMEOUT(m_prompts->shown().size(), 1, 30000);
    QCOMPARE(m_prompts->shown().first().text, QStringLiteral("MAIL: Failed to connect to host!"));
    QVERIFY(sendButton->isEnabled());
}

void TestSettingDlg::closingTheDialogAbortsARunningTest()
{
    // Far longer than the test may take: only aborting the waits ends the test mail.
    QTcpServer silentServer;
    QVERIFY(silentServer.listen(QHostAddress::LocalHost));
    Intervals intervals;
    intervals.mailWaitMs = 600000;
    Intervals::setCurrent(intervals);
    auto dialog = mailDialogFor(silentServer.serverPort());
    QSignalSpy audit(dialog.get(), &SettingDlg::writeUserActionLog);
    QTest::mouseClick(child<QPushButton>(*dialog, "btnSendTest"), Qt::LeftButton);
    QTRY_VERIFY(silentServer.hasPendingConnections() || silentServer.waitForNewConnection(100));

    QElapsedTimer closing;
    closing.start();
    dialog.reset();
    QVERIFY(closing.elapsed() < 30000);
    QVERIFY(m_prompts->shown().isEmpty());
    QCOMPARE(auditLines(audit), QStringList{testMailLine(silentServer.serverPort(), "TCP",
                                                         "aborted, the settings were closed")});
}

void TestSettingDlg::warnsWhenThePasswordCannotBeKept_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    QTest::newRow("a password typed") << Password << "kept only until the program ends";
    // The store holds no password (it could not keep the earlier one) and takes the
    // removal: nothing to say. An OK that left the password alone says nothing
    // about the store either.
    QTest::newRow("the password removed") << "" << QString();
    QTest::newRow("the password untouched") << QString() << QString();
}

void TestSettingDlg::warnsWhenThePasswordCannotBeKept()
{
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    QVERIFY(TestSupport::lockLoginKeyring());
    // The store's refusal shows at the first save of a password (the station saves
    // its settings at every start).
    m_config->smtpPassword = SmtpPasswordKeeper::encode(QStringLiteral("earlier"));
    QSignalSpy saved(m_config.get(), &Configuration::smtpPasswordSaved);
    QVERIFY(SettingsSaves::saved(*m_config));
    QVERIFY(!saved.isEmpty() || saved.wait(20000));
    QVERIFY(!m_config->isSmtpPasswordPersisted());

    SettingDlg dialog(m_rights);
    bool warningShown = false;
    QSignalSpy answered(m_config.get(), &Configuration::smtpPasswordSaved);
    const int result = runDialog(
        dialog,
        [&] {
            warningShown = !child<QLabel>(dialog, "lblPasswordNotKept")->isHidden();
            if (!typed.isNull())
                child<QLineEdit>(dialog, "edtPassword")->setText(typed);
        },
        "btnOK");
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(warningShown);

    if (warning.isEmpty()) {
        QVERIFY(m_prompts->shown().isEmpty());
        // Nor later, once the store has answered the save behind the dialog.
        QVERIFY(!answered.isEmpty() || answered.wait(20000));
        QCoreApplication::processEvents();
        QVERIFY(m_prompts->shown().isEmpty());
        return;
    }
    QCOMPARE(m_prompts->shown().size(), 1);
    QCOMPARE(int(m_prompts->shown().first().kind), int(Prompt::Kind::Warning));
    QCOMPARE(m_prompts->shown().first().title, QStringLiteral("Warning"));
    QVERIFY2(m_prompts->shown().first().text.contains(warning), qPrintable(m_prompts->shown().first().text));
    // Kept for this run, never written out in its place.
    QCOMPARE(m_config->smtpSettings().password, Password);
    const QByteArray ini = fileBytes(m_dir->file(QStringLiteral("setting.ini")));
    QVERIFY(!ini.isEmpty());
    QVERIFY(!ini.contains(Password.toUtf8()));
    QVERIFY(!ini.contains(SmtpPasswordKeeper::encode(Password).toLatin1()));
}

QTEST_MAIN(TestSettingDlg)
#include "tst_settingdlg.moc"
