#pragma once

#include "services/AlarmCondition.h"
#include "services/SmtpPasswordKeeper.h"
#include "services/SmtpSettings.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Node;
class QDomDocument;
class QDomNode;
class QSettings;

namespace VelkorPalisor {

// The station's settings: every application setting as a public member, read from
// setting.ini beside the program (falling back to DefaultParams.xml for the alarm
// conditions) and written back on request. Components read and change the members in
// place and call saveSettings for what has to survive a restart; there is no change
// notification. The settings file is opened anew by every operation.
class Configuration : public QObject
{
    Q_OBJECT

public:
    explicit Configuration(QObject *parent = nullptr);
    ~Configuration() override;

    // Reads every member (defaults for what is missing), restores the parent main
    // window's geometry and state, and loads both condition groups.
    void loadSettings();
    // Puts the parent main window back to its saved geometry and dock/tool-bar state.
    void restoreWindowState();
    // Writes every saved member, the window's geometry and state and both condition
    // groups. False when setting.ini could not be written (the members keep their values).
    bool saveSettings();
    void setAlarmConditions(const QList<AlarmCondition> &conditions);
    // The account record for one alert e-mail, with the password in plain text.
    SmtpSettings smtpSettings() const;
    // False while the desktop's secret store cannot be reached: the SMTP password then
    // lives for this run only (the settings dialog warns about it).
    bool isSmtpPasswordPersisted() const { return m_smtpPasswordKeeper.isPersisted(); }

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

    // setting.ini of the application directory, opened anew (INI, UTF-8); for
    // dialogs that keep keys of their own there.
    static std::unique_ptr<QSettings> openSettings();

private:
    void applyWindowState(const QSettings &settings);
    // False, reported, when DefaultParams.xml is missing, refused or malformed.
    static bool readDefaults(QDomDocument &defaults);
    void loadAlarmConditions(QSettings &settings, const QDomDocument &defaults);
    void saveAlarmConditions(QSettings &settings) const;

    SmtpPasswordKeeper m_smtpPasswordKeeper;
};

} // namespace VelkorPalisor

// The one settings object; set by its constructor, cleared by its destructor.
extern VelkorPalisor::Configuration *theConfiguration;
