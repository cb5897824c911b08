/*
 * Moves the station's settings between setting.ini and the public members of one Configuration
 * object. loadSettings works in a fixed order: plain values, the window's state, then the defaults
 * document, which can supply the alarm conditions and the sound alarms. Alarm conditions come from
 * setting.ini when it holds some; otherwise they come from the defaults and are written into
 * setting.ini during the load. saveSettings sends the members back under the same keys, which are
 * spelled out separately in both methods, so a rename has to touch both. Changes made to the
 * members stay in memory until saveSettings runs.
 */
#include "services/Configuration.h"

#include "model/Node.h"
#include "model/Utilities.h"
#include "services/AppPaths.h"
#include "services/Clock.h"
#include "services/Diagnostics.h"
#include "services/Logger.h"
#include "services/SoundAlarmXml.h"
#include "services/XmlGate.h"

#include <QDomDocument>
#include <QFile>
#include <QMainWindow>
#include <QSettings>

#include <limits>

// Does not own the object: it is null before the first construction and again after the registered
// object is destroyed, so users have to respect that lifetime.
VelkorPalisor::Configuration *theConfiguration = nullptr;

namespace VelkorPalisor {

namespace {

const QString settingsFileName = QStringLiteral("/setting.ini");
const QString defaultsFileName = QStringLiteral("/DefaultParams.xml");
// Passed to both saveState and restoreState. Qt refuses a state saved under another number, so
// changing it discards the layouts operators have saved.
const int windowStateVersion = 0;
// One day more than the default of 30 for the three KeepDays settings: with no stored date, the
// last clearing counts as 31 days ago.
const int lastClearDaysBack = 31;
const QString logSource = QStringLiteral("Settings");
// Conditions name one of about a hundred parameter and sensor-state keys; ten times
// that is more than any operator configures, and bounds what a damaged size costs.
const int maxConditionsPerGroup = 1000;

// An invalid colour is stored as the empty text, which reads back as invalid; its
// colour text "rgba(0,0,0,255)" would come back as opaque black.
QString storedColorText(const QColor &color)
{
    return color.isValid() ? colorToText(color) : QString();
}

// Array groups of setting.ini and element names of the defaults file, by kind.
QString conditionGroupName(qint32 kind)
{
    // Every kind other than SensorKind falls into the alarm group, so a further kind would need
    // its own name here as well as an entry in conditionKinds.
    return kind == AlarmCondition::SensorKind ? QStringLiteral("AssignedSensorCondition")
                                              : QStringLiteral("AssignedAlarmCondition");
}

// Builds one condition from an element of the defaults file. The kind comes from the caller,
// because the element's name has already selected it; missing attributes read as empty text or 0.
AlarmCondition conditionFromElement(const QDomElement &element, qint32 kind)
{
    // Numbers that are no decimal integer read 0, so "yes" is not active.
    AlarmCondition condition;
    condition.kind = kind;
    condition.deviceParamName = element.attribute(QStringLiteral("param"));
    condition.alarmHumanName = element.attribute(QStringLiteral("name"));
    condition.alarmStatus = element.attribute(QStringLiteral("status")).toInt();
    condition.alarmStatusName = element.attribute(QStringLiteral("statusName"));
    // Any integer other than 0 counts as active, so "1" and "2" are both active.
    condition.active = element.attribute(QStringLiteral("active")).toInt() != 0;
    condition.sendEmail = element.attribute(QStringLiteral("SendEmail"), QStringLiteral("0")).toInt() != 0;
    condition.alarmColor = textToColor(element.attribute(QStringLiteral("color")));
    return condition;
}

// Expects the settings to stand on an array item already, through beginReadArray and
// setArrayIndex, since the keys here are relative to it. Unlike the XML form, the flags go through
// QVariant's text rule: empty text, "0" and "false" are false and other text is true, so "yes" is
// active here.
AlarmCondition conditionFromSettings(const QSettings &settings, qint32 kind)
{
    AlarmCondition condition;
    condition.kind = kind;
    condition.deviceParamName = settings.value(QStringLiteral("DeviceParamName"), QString()).toString();
    condition.alarmHumanName = settings.value(QStringLiteral("AlarmHumanName"), QString()).toString();
    condition.alarmStatus = settings.value(QStringLiteral("AlarmStatus"), 0).toInt();
    condition.alarmStatusName = settings.value(QStringLiteral("AlarmStatusName"), QString()).toString();
    condition.active = settings.value(QStringLiteral("Active"), false).toBool();
    condition.sendEmail = settings.value(QStringLiteral("SendEmail"), false).toBool();
    condition.alarmColor = textToColor(settings.value(QStringLiteral("AlarmColor"), QString()).toString());
    return condition;
}

// Writes the conditions of one kind, in list order, as the array of the current group.
void writeConditionArray(QSettings &settings, const QList<AlarmCondition> &conditions, qint32 kind)
{
    const QString group = conditionGroupName(kind);
    // No size is given, so endArray stores the highest index used plus one. The caller must have
    // opened the group and closed any array, because the array name is added to the current path.
    settings.beginWriteArray(group);
    int index = 0;
    for (const AlarmCondition &condition : conditions) {
        // The list mixes both kinds, and the array must hold one of them. For a list of parameter,
        // sensor, parameter, the parameter pass writes indexes 0 and 1, without a gap that would
        // stop the reading loop early.
        if (condition.kind != kind)
            continue;
        settings.setArrayIndex(index++);
        // Loading skips an item whose GroupName differs from its group, so this key has to be
        // written with each condition.
        settings.setValue(QStringLiteral("GroupName"), group);
        settings.setValue(QStringLiteral("DeviceParamName"), condition.deviceParamName);
        settings.setValue(QStringLiteral("AlarmHumanName"), condition.alarmHumanName);
        settings.setValue(QStringLiteral("AlarmStatus"), condition.alarmStatus);
        settings.setValue(QStringLiteral("AlarmStatusName"), condition.alarmStatusName);
        settings.setValue(QStringLiteral("Active"), condition.active);
        settings.setValue(QStringLiteral("SendEmail"), condition.sendEmail);
        settings.setValue(QStringLiteral("AlarmColor"), storedColorText(condition.alarmColor));
    }
    settings.endArray();
}

// The order here is the order of the loaded list: parameter conditions first, then sensor
// conditions.
const qint32 conditionKinds[] = {AlarmCondition::ParameterKind, AlarmCondition::SensorKind};

constexpr int mebibyte = 1024 * 1024;

// The text log's limit in MiB: what setting.ini gives when it is a whole number the
// log can hold, else the log's default.
qint32 readLogMaxFileSize(const QSettings &settings)
{
    // DefaultMaxFileSize is in bytes, while the setting and the member count MiB.
    const qint32 fallback = Logger::DefaultMaxFileSize / mebibyte;
    const QVariant stored = settings.value(QStringLiteral("LogMaxFileSize"));
    if (!stored.isValid())
        return fallback;
    // The flag tells unreadable text from a real 0. Both convert to 0, and 0 means no limit, so
    // without it a typing error would switch the limit off.
    bool isNumber = false;
    const int size = stored.toString().toInt(&isNumber);
    // The upper bound keeps the later multiplication to bytes within int: 2147483647 / 1048576
    // gives 2047, so 2047 is accepted, while 2048 would make 2147483648 and overflow.
    if (isNumber && size >= 0 && size <= std::numeric_limits<int>::max() / mebibyte)
        return size;
    reportWarning(logSource, QStringLiteral("LogMaxFileSize=%1 in %2 is no size in MiB the text log can take; "
                                            "it keeps %3 MiB")
                                 .arg(stored.toString(), settings.fileName())
                                 .arg(fallback));
    return fallback;
}

} // namespace

Configuration::Configuration(QObject *parent) : QObject(parent)
{
    // The object registers itself but loads nothing; until loadSettings runs, the members hold the
    // initial values of their declarations.
    theConfiguration = this;
}

Configuration::~Configuration()
{
    // The nodes have no parent, so nothing else in the object tree deletes them.
    qDeleteAll(soundAlarms);
    // If a newer object has registered itself meanwhile, its pointer must survive the end of this
    // one.
    if (theConfiguration == this)
        theConfiguration = nullptr;
}

std::unique_ptr<QSettings> Configuration::openSettings()
{
    // The file name constants start with a slash because they are appended to the application
    // directory.
    auto settings = std::make_unique<QSettings>(AppPaths::file(settingsFileName), QSettings::IniFormat);
    // The codec has to be set before any value is read or written, or text outside ASCII would be
    // handled with QSettings' default encoding.
    settings->setIniCodec("UTF-8");
    return settings;
}

void Configuration::loadSettings()
{
    const std::unique_ptr<QSettings> settings = openSettings();
    if (settings->status() == QSettings::FormatError) {
        // Saving rewrites the file from what could be read; keep the original for inspection.
        const QString original = AppPaths::file(settingsFileName);
        const QString copy = original + QStringLiteral(".malformed");
        // QFile::copy does not overwrite an existing file, so an earlier copy has to go first.
        QFile::remove(copy);
        QFile::copy(original, copy);
        reportWarning(logSource, QStringLiteral("%1 is malformed: unreadable settings take their defaults "
                                                "(the original is kept as %2)")
                                     .arg(original, copy));
    }
    const QSettings &s = *settings;
    const QDate lastClearDefault = Clock::today().addDays(-lastClearDaysBack);

    // Defaults in this block apply when a key is missing, not when its value is unusable: a colour
    // stored as empty text stays invalid instead of becoming this default, and a number that
    // cannot be read becomes 0.
    textAlarmBGColorMode = textToColor(s.value(QStringLiteral("TextAlarmBGColorMode"), QStringLiteral("rgba(232,194,251,255)")).toString());
    alarmCaption = s.value(QStringLiteral("AlarmCaption"), QStringLiteral("ALARM!")).toString();
    textAlarmMode = s.value(QStringLiteral("TextAlarmMode"), 0).toInt();
    lineWidth = s.value(QStringLiteral("LineWidth"), 2).toInt();
    clearCmdCount = s.value(QStringLiteral("ClearCmdCount"), 2).toInt();
    logMaxFileSize = readLogMaxFileSize(s);
    // The log has to exist by now to receive the limit. readLogMaxFileSize has bounded the value,
    // so the product fits into int.
    if (theLogger)
        theLogger->setMaxFileSize(logMaxFileSize * mebibyte);
    soundAlarmActive = s.value(QStringLiteral("SoundAlarmActive"), true).toBool();
    palette = s.value(QStringLiteral("Palette"), QStringLiteral("Default")).toString();
    scale = s.value(QStringLiteral("Scale"), 2).toInt();
    alKeepDays = s.value(QStringLiteral("AL_KeepDays"), 30).toInt();
    ulKeepDays = s.value(QStringLiteral("UL_KeepDays"), 30).toInt();
    vlKeepDays = s.value(QStringLiteral("VL_KeepDays"), 30).toInt();
    alLastClear = s.value(QStringLiteral("AL_LastClear"), lastClearDefault).toDate();
    ulLastClear = s.value(QStringLiteral("UL_LastClear"), lastClearDefault).toDate();
    vlLastClear = s.value(QStringLiteral("VL_LastClear"), lastClearDefault).toDate();
    loadLastFile = s.value(QStringLiteral("LoadLastFile"), true).toBool();
    lockScreen = s.value(QStringLiteral("LockScreen"), false).toBool();
    dockTWNC = s.value(QStringLiteral("DockTWNC"), true).toBool();
    dockTWS = s.value(QStringLiteral("DockTWS"), true).toBool();
    dockTalvik = s.value(QStringLiteral("DockTalvik"), true).toBool();
    dockAlarmLog = s.value(QStringLiteral("DockAlarmLog"), true).toBool();
    dockTree = s.value(QStringLiteral("DockTree"), true).toBool();
    dockProperty = s.value(QStringLiteral("DockProperty"), true).toBool();
    recentFileList = s.value(QStringLiteral("recentFileList"), QStringList()).toStringList();
    smtpHost = s.value(QStringLiteral("SmtpHost"), QString()).toString();
    smtpContype = s.value(QStringLiteral("SmtpContype"), 2).toInt();
    smtpAuth = s.value(QStringLiteral("SmtpAuth"), true).toBool();
    smtpUsername = s.value(QStringLiteral("SmtpUsername"), QString()).toString();
    // The password goes through its keeper rather than a plain value call; the member receives the
    // Base64 form that smtpSettings decodes later.
    smtpPassword = m_smtpPasswordKeeper.load(s);
    smtpPort = s.value(QStringLiteral("SmtpPort"), 587).toInt();
    smtpSender = s.value(QStringLiteral("SmtpSender"), QString()).toString();
    smtpRecipients = s.value(QStringLiteral("SmtpRecipients"), QString()).toString();
    smtpSubject = s.value(QStringLiteral("SmtpSubject"), QString()).toString();

    applyWindowState(s);

    QDomDocument defaults(QStringLiteral("Defaults"));
    // Read even when setting.ini holds both condition groups, because the sound alarms start from
    // this document too.
    const bool defaultsRead = readDefaults(defaults);
    // Takes the settings as writable, since defaults may be stored on the way. Those writes reach
    // the file at the latest when the settings object is destroyed at the end of this method.
    loadAlarmConditions(*settings, defaults);
    // A defaults file that could not be read leaves the sound alarms in force.
    if (defaultsRead)
        loadSoundAlarms(defaults.documentElement());
}

void Configuration::loadSoundAlarms(const QDomNode &parent)
{
    // Pointers to the old nodes become invalid here, so whoever holds one has to drop it before
    // the list is replaced.
    qDeleteAll(soundAlarms);
    soundAlarms = SoundAlarmXml::readSoundAlarms(parent);
}

void Configuration::saveSoundAlarms(QDomDocument &document, QDomNode &parent) const
{
    SoundAlarmXml::writeSoundAlarms(document, parent, soundAlarms);
}

void Configuration::restoreWindowState()
{
    // Reads the file again, so the window returns to what was last saved, not to what it showed
    // when loadSettings ran. Without a main window as parent the file is not opened.
    if (qobject_cast<QMainWindow *>(parent()))
        applyWindowState(*openSettings());
}

void Configuration::applyWindowState(const QSettings &settings)
{
    auto *window = qobject_cast<QMainWindow *>(parent());
    if (!window)
        return;
    // Missing keys leave the window as it is.
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    const QByteArray state = settings.value(QStringLiteral("windowState")).toByteArray();
    if (!geometry.isEmpty())
        window->restoreGeometry(geometry);
    // Restoring the state affects docks and tool bars that already exist and have object names, so
    // they must be created before this runs.
    if (!state.isEmpty())
        window->restoreState(state, windowStateVersion);
}

bool Configuration::saveSettings()
{
    // QSettings merges into the existing file, so keys not set below, such as LineWidth,
    // ClearCmdCount and LogMaxFileSize, keep their stored values.
    const std::unique_ptr<QSettings> settings = openSettings();
    QSettings &s = *settings;
    s.setValue(QStringLiteral("TextAlarmBGColorMode"), storedColorText(textAlarmBGColorMode));
    s.setValue(QStringLiteral("AlarmCaption"), alarmCaption);
    s.setValue(QStringLiteral("TextAlarmMode"), textAlarmMode);
    s.setValue(QStringLiteral("SoundAlarmActive"), soundAlarmActive);
    s.setValue(QStringLiteral("Palette"), palette);
    s.setValue(QStringLiteral("Scale"), scale);
    s.setValue(QStringLiteral("DockTWNC"), dockTWNC);
    s.setValue(QStringLiteral("DockTWS"), dockTWS);
    s.setValue(QStringLiteral("DockTalvik"), dockTalvik);
    s.setValue(QStringLiteral("DockAlarmLog"), dockAlarmLog);
    s.setValue(QStringLiteral("DockTree"), dockTree);
    s.setValue(QStringLiteral("DockProperty"), dockProperty);
    s.setValue(QStringLiteral("LockScreen"), lockScreen);
    s.setValue(QStringLiteral("AL_KeepDays"), alKeepDays);
    s.setValue(QStringLiteral("UL_KeepDays"), ulKeepDays);
    s.setValue(QStringLiteral("VL_KeepDays"), vlKeepDays);
    s.setValue(QStringLiteral("AL_LastClear"), alLastClear);
    s.setValue(QStringLiteral("UL_LastClear"), ulLastClear);
    s.setValue(QStringLiteral("VL_LastClear"), vlLastClear);
    s.setValue(QStringLiteral("LoadLastFile"), loadLastFile);
    s.setValue(QStringLiteral("recentFileList"), recentFileList);
    // Without a main window as parent, the geometry and state already in the file are left alone.
    if (auto *window = qobject_cast<QMainWindow *>(parent())) {
        s.setValue(QStringLiteral("geometry"), window->saveGeometry());
        s.setValue(QStringLiteral("windowState"), window->saveState(windowStateVersion));
    }
    s.setValue(QStringLiteral("SmtpHost"), smtpHost);
    s.setValue(QStringLiteral("SmtpContype"), smtpContype);
    s.setValue(QStringLiteral("SmtpAuth"), smtpAuth);
    s.setValue(QStringLiteral("SmtpUsername"), smtpUsername);
    m_smtpPasswordKeeper.save(s, smtpPassword);
    s.setValue(QStringLiteral("SmtpPort"), smtpPort);
    s.setValue(QStringLiteral("SmtpSender"), smtpSender);
    s.setValue(QStringLiteral("SmtpRecipients"), smtpRecipients);
    s.setValue(QStringLiteral("SmtpSubject"), smtpSubject);
    saveAlarmConditions(s);

    // Writes now instead of in the destructor; otherwise the status checked next could not show
    // that the file refused the data.
    s.sync();
    if (s.status() == QSettings::AccessError) {
        reportWarning(logSource, QStringLiteral("The settings could not be written to %1").arg(s.fileName()));
        return false;
    }
    return true;
}

void Configuration::setAlarmConditions(const QList<AlarmCondition> &conditions)
{
    // Replaces the conditions of both kinds at once, so a caller editing one kind has to pass the
    // other along. The file changes with the next saveSettings.
    alarmConditions = conditions;
}

SmtpSettings Configuration::smtpSettings() const
{
    // A copy assembled from the current members, so later changes to the settings do not alter a
    // record already handed out.
    SmtpSettings account;
    account.host = smtpHost.simplified();
    account.port = smtpPort;
    // Values other than 1 and 2 fall back to 0, plain TCP: a stored 5 gives 0.
    account.connectionType = (smtpContype == 1 || smtpContype == 2) ? smtpContype : 0;
    account.authMethod = smtpAuth ? 1 : 0;
    account.user = smtpUsername.simplified();
    // Decoded but not simplified like the other texts, because spaces at the ends or in a row may
    // belong to the password.
    account.password = SmtpPasswordKeeper::decode(smtpPassword);
    account.sender = smtpSender.simplified();
    account.recipients = smtpRecipients.simplified();
    return account;
}

// Fills the caller's document. Both failures are reported here, so the caller just decides what to
// do without the defaults.
bool Configuration::readDefaults(QDomDocument &defaults)
{
    QFile file(AppPaths::file(defaultsFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        reportWarning(logSource, QStringLiteral("%1 cannot be opened (%2): no default alarm conditions")
                                     .arg(file.fileName(), file.errorString()));
        return false;
    }
    QString reason;
    if (!XmlGate::parse(file, defaults, &reason)) {
        reportWarning(logSource, QStringLiteral("%1 is refused: it %2; no default alarm conditions")
                                     .arg(file.fileName(), reason));
        return false;
    }
    return true;
}

void Configuration::loadAlarmConditions(QSettings &settings, const QDomDocument &defaults)
{
    // Both kinds are rebuilt from nothing; a second load would otherwise append the same
    // conditions again.
    alarmConditions.clear();
    const QDomElement root = defaults.documentElement();
    for (const qint32 kind : conditionKinds) {
        const QString group = conditionGroupName(kind);
        // The group and the array inside it share one name, so an item's path repeats it, as in
        // AssignedAlarmCondition/AssignedAlarmCondition/1/Active. Saving nests the same way, and
        // the two must stay in step.
        settings.beginGroup(group);
        const int count = settings.beginReadArray(group);
        // The count is 0 for a missing array and for one saved empty, so both take the defaults.
        // If the defaults could not be opened, the root is null and the loop adds nothing.
        if (count < 1) {
            for (QDomElement element = root.firstChildElement(group); !element.isNull();
                 element = element.nextSiblingElement(group))
                alarmConditions.append(conditionFromElement(element, kind));
            // The read array must be closed before writeConditionArray opens the same name, or the
            // new keys would land one level deeper.
            settings.endArray();
            // The defaults go into setting.ini at once, so the file shows what is in force.
            writeConditionArray(settings, alarmConditions, kind);
        } else {
            // The size is only the file's claim: the items are read as far as they go,
            // and never beyond what the station can hold.
            const int readable = qMin(count, maxConditionsPerGroup);
            // Counts items examined, including those skipped for a foreign GroupName. With a
            // claimed size of 5 and three items present, the loop stops at index 3 and the warning
            // reports 3 of 5; with 2000 items present it stops at 1000.
            int read = 0;
            for (; read < readable; ++read) {
                settings.setArrayIndex(read);
                // An item without keys marks the real end of the array, so a huge damaged size
                // costs one extra lookup.
                if (settings.childKeys().isEmpty())
                    break;
                if (settings.value(QStringLiteral("GroupName"), QString()).toString() == group)
                    alarmConditions.append(conditionFromSettings(settings, kind));
            }
            // Needed before endGroup, since QSettings expects arrays and groups to be closed in
            // the reverse order of opening.
            settings.endArray();
            if (read < count)
                reportWarning(logSource, QStringLiteral("The group %1 of %2 claims %3 conditions, but only its "
                                                        "first %4 are read (it holds no more, and at most %5 "
                                                        "are kept)")
                                             .arg(group, settings.fileName())
                                             .arg(count)
                                             .arg(read)
                                             .arg(maxConditionsPerGroup));
        }
        settings.endGroup();
    }
}

// Writes both groups from the single mixed list. A kind without conditions gets an array of size
// 0, which the next load treats like a missing one.
void Configuration::saveAlarmConditions(QSettings &settings) const
{
    for (const qint32 kind : conditionKinds) {
        settings.beginGroup(conditionGroupName(kind));
        writeConditionArray(settings, alarmConditions, kind);
        settings.endGroup();
    }
}

} // namespace VelkorPalisor
