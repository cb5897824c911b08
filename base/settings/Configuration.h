// base/settings: setting.ini and the settings object read from it, with the defaults
// file's alarm conditions and sound alarms.
#pragma once

#include "base/mail/SmtpPasswordKeeper.h"
#include "base/mail/SmtpSettings.h"
#include "base/model/AlarmCondition.h"
#include "base/settings/SettingsFile.h"
#include "base/settings/SettingsWriter.h"

#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class Node;
class QDomDocument;
class QDomElement;
class QDomNode;
class QSettings;

namespace VelkorPalisor {

// The station's settings: every application setting as a public member, read from
// setting.ini beside the program (falling back to DefaultParams.xml for the alarm
// conditions) and written back on request. Components read and change the members in
// place and call saveSettings for what has to survive a restart; there is no change
// notification. The settings file is opened anew by every operation. One key table
// (Configuration.cpp) names each member's key, default and whether it is saved.
//
// A save never waits for the disk: the values are taken at once and written by the
// settings' own writer thread (SettingsWriter), whose answer comes by
// settingsSaved(). Opening the file again (loadSettings, openSettings) and the
// object's end wait for the writes asked before.
//
// The SMTP password lives in the desktop's secret store, which is never waited for:
// loadSettings returns at once and smtpPasswordLoaded() says when the password is in
// smtpPassword; a save's password outcome comes by smtpPasswordSaved(). The window
// geometry and state are bytes the main window hands over and reads back; this
// object never touches a widget.
class Configuration : public QObject
{
    Q_OBJECT

public:
    // On setting.ini of the application directory as it is now (tests, tools).
    explicit Configuration(QObject *parent = nullptr);
    // On the settings file the station resolved at its start.
    explicit Configuration(const SettingsFile &settingsFile, QObject *parent = nullptr);
    ~Configuration() override;

    // Reads every member (defaults for what is missing), loads both condition groups
    // and starts reading the SMTP password (smtpPassword stays empty until
    // smtpPasswordLoaded()).
    void loadSettings();
    // Takes every saved member and both condition groups as they are now, hands them
    // to the writer thread and starts bringing the secret store in line with
    // smtpPassword; returns at once. settingsSaved() answers for setting.ini (the
    // members keep their values when it could not be written), smtpPasswordSaved()
    // for the store.
    void saveSettings();
    // Hands `use` the answer for setting.ini of the saves asked so far: at once when
    // they are written, else when the writer answers, in the context of `context`
    // (nothing when that has gone).
    void whenSettingsSaved(QObject *context, std::function<void(const QString &problem)> use);
    // The value of every saved member under its key in setting.ini, as saveSettings
    // writes it: what a change of the settings is audited from.
    QVariantMap savedValues() const;
    void setAlarmConditions(const QList<AlarmCondition> &conditions);
    // The account record for one alert e-mail, with the password in plain text.
    SmtpSettings smtpSettings() const;
    // Hands smtpSettings() to `use` once the password is known: at once when it is
    // (or when no login is made), else when the store answers the load, in the
    // context of `context` (nothing when that has gone). A mail is thus held, not
    // sent without its password, while the store is being read; when the store then
    // fails, the legacy key's password (or none) is used and the failure has been
    // logged (a refused login is logged like any failed mail).
    void withSmtpSettings(QObject *context, std::function<void(const SmtpSettings &)> use);
    // True from loadSettings until the store has answered for the password.
    bool isSmtpPasswordLoading() const { return m_smtpPasswordKeeper.isLoading(); }
    // True from saveSettings until the store has answered for its password.
    bool isSmtpPasswordSaving() const { return m_smtpPasswordKeeper.isSaving(); }
    // False while the desktop's secret store cannot be reached: the SMTP password then
    // lives for this run only (the settings dialog warns about it).
    bool isSmtpPasswordPersisted() const { return m_smtpPasswordKeeper.isPersisted(); }

    // The version the main window gives QMainWindow::saveState and restoreState.
    static constexpr int windowStateVersion = 0;

    QString palette;
    QColor textAlarmBGColorMode;
    QString alarmCaption;
    qint32 textAlarmMode = 0; // 0 blinks the background, 1 changes the caption
    qint32 lineWidth = 0;     // read only: never written back
    qint32 clearCmdCount = 0; // read only: never written back
    // Size limit of the text log in MiB (0: none), handed to the log on loading;
    // read only: never written back.
    qint32 logMaxFileSize = 0;
    bool soundAlarmActive = false;
    QList<AlarmCondition> alarmConditions; // alarm conditions first, then sensor conditions
    // Why condition groups of this run come from a fallback (the defaults file in
    // place of a damaged group of setting.ini, or the built-in copy of the shipped
    // defaults), one sentence per group; empty when none did. Set by loadSettings;
    // the station shows them on screen.
    QStringList conditionFallbacks;
    // Why setting.ini was refused (not a regular file, or unreadable), naming the
    // file and the cause; empty when it was read. Set by loadSettings: a refused
    // file is neither read nor written, the settings keep their defaults.
    QString settingsRefusal;
    qint32 alKeepDays = 0;
    qint32 ulKeepDays = 0;
    qint32 vlKeepDays = 0;
    QDate alLastClear;
    QDate ulLastClear;
    QDate vlLastClear;
    bool loadLastFile = false;
    QStringList recentFileList; // newest first
    qint32 scale = 2;           // index into the zoom list; -1 and -2 fit the view
    bool lockScreen = false;
    bool dockTWNC = false;
    bool dockTWS = false;
    bool dockTalvik = false;
    bool dockAlarmLog = false;
    bool dockTree = false;
    bool dockProperty = false;
    QString smtpHost;
    qint32 smtpContype = 0; // 0 TCP, 1 SSL, 2 TLS
    bool smtpAuth = false;
    QString smtpUsername;
    QString smtpPassword; // Base64 of the UTF-8 password; kept in the secret store only
    qint32 smtpPort = 0;
    QString smtpSender;
    QString smtpRecipients; // separated by ";" or ","
    QString smtpSubject;    // subject of the test message only
    // The main window's saveGeometry() and saveState(windowStateVersion), handed over
    // before a save and read back when the window is shown. Empty: not saved, and
    // the file's bytes stay.
    QByteArray windowGeometry;
    QByteArray windowState;
    // The sound alarms (parentless nodes of type SoundAlarm), in the order read or
    // added; the first is the energizers' own sound. They are kept in the workspace
    // file, not in setting.ini, and start as those of the defaults file. The settings
    // object owns them: a replaced or removed node is deleted.
    QList<Node *> soundAlarms;

    // Replaces the sound alarms with those of the "SoundAlarm" children of `parent`
    // (the root of the defaults file or of a workspace file).
    void loadSoundAlarms(const QDomNode &parent);
    // Appends one "SoundAlarm" element per sound alarm to `parent`, in list order.
    void saveSoundAlarms(QDomDocument &document, QDomNode &parent) const;

    const SettingsFile &settingsFile() const { return m_settingsFile; }
    // The settings file of the running station (theConfiguration's), opened anew; for
    // dialogs that keep keys of their own there. Without one (a dialog tested alone),
    // setting.ini of the application directory as it is now.
    static std::unique_ptr<QSettings> openSettings();

signals:
    // A save of the settings wrote them (`problem` empty), or left setting.ini as it
    // was and keeps them in force in memory only, for the reason `problem` names.
    void settingsSaved(const QString &problem);
    // The password that loadSettings started reading is in smtpPassword.
    void smtpPasswordLoaded();
    // The secret store has answered for the password of the saves made so far:
    // `persisted` false when it could not keep it (see isSmtpPasswordPersisted).
    void smtpPasswordSaved(bool persisted);

private:
    void takeLoadedPassword(const QString &encodedPassword);
    void takeSaveAnswer(quint64 lastRequest, const QString &problem);
    void passwordSaved(bool persisted);
    // False, reported, when DefaultParams.xml is missing, refused or malformed.
    static bool readDefaults(QDomDocument &defaults);
    // Group by group: setting.ini's conditions; when it has none, those of the
    // defaults file (written back). A damaged group, or an empty one on a station
    // that stores no condition while the defaults file is unreadable, takes the
    // defaults file's or else the built-in copy, each fallback reported
    // (conditionFallbacks).
    void loadAlarmConditions(QSettings &settings, const QDomDocument &defaults, bool defaultsRead);
    // The conditions of one group of setting.ini as far as they can be read;
    // `claimed` is the group's array size.
    static QList<AlarmCondition> readConditionGroup(QSettings &settings, qint32 kind, int &claimed);
    static QList<AlarmCondition> conditionsOf(const QDomElement &root, const QString &group, qint32 kind);
    static void readBuiltInDefaults(QDomDocument &builtIn);
    void reportFallback(const QString &message);

    const SettingsFile m_settingsFile;
    // Its end waits for the last write: a change saved just before the station ends
    // is on disk when it has ended.
    SettingsWriter m_writer;
    quint64 m_savesAsked = 0;
    quint64 m_savesAnswered = 0;
    QString m_lastSaveProblem;
    SmtpPasswordKeeper m_smtpPasswordKeeper;
    // What the load left in smtpPassword: a password given while the store was being
    // read differs from it and wins over the store's answer.
    QString m_smtpPasswordAsLoaded;
    // Keys whose text in setting.ini is no value of theirs, with the value the member
    // took in its place: a save leaves the file's text while the member keeps it.
    QHash<QString, QVariant> m_keptTexts;
};

} // namespace VelkorPalisor

// The one settings object; set by its constructor, cleared by its destructor.
extern VelkorPalisor::Configuration *theConfiguration;
