#include "base/settings/Configuration.h"

#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Diagnostics.h"
#include "base/diagnostics/Logger.h"
#include "base/files/AppPaths.h"
#include "base/files/XmlGate.h"
#include "base/model/Node.h"
#include "base/model/Utilities.h"
#include "base/settings/SettingsFile.h"
#include "base/settings/SettingsWriter.h"
#include "base/settings/SoundAlarmXml.h"
#include "base/vocabulary/Velkor.h"

#include <QDomDocument>
#include <QFile>
#include <QSettings>

#include <limits>
#include <variant>

VelkorPalisor::Configuration *theConfiguration = nullptr;

// The shipped defaults file compiled into the library, for a station whose own
// copy is missing or refused. The library is static: its resources are linked in
// only when named.
static void initBuiltInDefaults()
{
    Q_INIT_RESOURCE(defaults);
}

namespace VelkorPalisor {

namespace {

const QString defaultsFileName = QStringLiteral("/DefaultParams.xml");
const QString builtInDefaultsPath = QStringLiteral(":/defaults/DefaultParams.xml");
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
    return kind == AlarmCondition::SensorKind ? QStringLiteral("AssignedSensorCondition")
                                              : QStringLiteral("AssignedAlarmCondition");
}

AlarmCondition conditionFromElement(const QDomElement &element, qint32 kind)
{
    // Numbers that are no decimal integer read 0, so "yes" is not active.
    AlarmCondition condition;
    condition.kind = kind;
    condition.deviceParamName = element.attribute(QStringLiteral("param"));
    condition.alarmHumanName = element.attribute(QStringLiteral("name"));
    condition.alarmStatus = element.attribute(QStringLiteral("status")).toInt();
    condition.alarmStatusName = element.attribute(QStringLiteral("statusName"));
    condition.active = element.attribute(QStringLiteral("active")).toInt() != 0;
    condition.sendEmail = element.attribute(QStringLiteral("SendEmail"), QStringLiteral("0")).toInt() != 0;
    condition.alarmColor = textToColor(element.attribute(QStringLiteral("color")));
    return condition;
}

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

// The changes that write the conditions of one kind, in list order, as the array
// QSettings::beginWriteArray() writes in the group of that name, key by key.
SettingChanges conditionArray(const QList<AlarmCondition> &conditions, qint32 kind)
{
    const QString group = conditionGroupName(kind);
    const QString array = group + QLatin1Char('/') + group + QLatin1Char('/');
    SettingChanges changes;
    int index = 0;
    for (const AlarmCondition &condition : conditions) {
        if (condition.kind != kind)
            continue;
        const QString item = array + QString::number(++index) + QLatin1Char('/');
        changes += {{item + QStringLiteral("GroupName"), group},
                    {item + QStringLiteral("DeviceParamName"), condition.deviceParamName},
                    {item + QStringLiteral("AlarmHumanName"), condition.alarmHumanName},
                    {item + QStringLiteral("AlarmStatus"), condition.alarmStatus},
                    {item + QStringLiteral("AlarmStatusName"), condition.alarmStatusName},
                    {item + QStringLiteral("Active"), condition.active},
                    {item + QStringLiteral("SendEmail"), condition.sendEmail},
                    {item + QStringLiteral("AlarmColor"), storedColorText(condition.alarmColor)}};
    }
    changes.append({array + QStringLiteral("size"), index});
    return changes;
}

const qint32 conditionKinds[] = {AlarmCondition::ParameterKind, AlarmCondition::SensorKind};

constexpr int mebibyte = 1024 * 1024;

// How a value setting.ini holds appears in a message.
QString storedText(const QVariant &stored)
{
    return stored.type() == QVariant::StringList ? stored.toStringList().join(QStringLiteral(", ")) : stored.toString();
}

// The text log's limit in MiB: what setting.ini gives when it is a whole number the
// log can hold; invalid, said in the text log, when it is none.
QVariant readLogMaxFileSize(const QSettings &settings, const QString &key, const QVariant &missing)
{
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return {};
    bool isNumber = false;
    const int size = stored.toString().toInt(&isNumber);
    if (isNumber && size >= 0 && size <= std::numeric_limits<int>::max() / mebibyte)
        return size;
    reportWarning(logSource, QStringLiteral("%1=%2 in %3 is no size in MiB the text log can take; "
                                            "it keeps %4 MiB")
                                 .arg(key, storedText(stored), settings.fileName(), QString::number(missing.toInt())));
    return {};
}

// A log's days to keep: a whole number of days from 0 (which keeps the least the
// clean-up allows) up; invalid, said in the text log, when it is none. Read as a plain
// number, "abc" and "365 days" would keep no day at all and 3000000000 a negative count.
QVariant readKeepDays(const QSettings &settings, const QString &key, const QVariant &missing)
{
    const QVariant stored = settings.value(key);
    if (!stored.isValid())
        return {};
    bool isNumber = false;
    const qlonglong days = storedText(stored).trimmed().toLongLong(&isNumber);
    if (isNumber && days >= 0 && days <= std::numeric_limits<qint32>::max())
        return qint32(days);
    reportWarning(logSource, QStringLiteral("%1=%2 in %3 is no whole number of days from 0 to %4; the log keeps "
                                            "%5 days, and the file keeps its text until a value is set in the "
                                            "settings")
                                 .arg(key, storedText(stored), settings.fileName(),
                                      QString::number(std::numeric_limits<qint32>::max()),
                                      QString::number(missing.toInt())));
    return {};
}

using Member = std::variant<QString Configuration::*, QColor Configuration::*, qint32 Configuration::*,
                            bool Configuration::*, QDate Configuration::*, QStringList Configuration::*,
                            QByteArray Configuration::*>;

enum class Saving {
    Always,
    Never,       // read only: takes effect when placed in the file by hand
    WhenHanded,  // bytes: written when not empty, else the file's stay
};

// One key of setting.ini: the member it fills, what a missing key reads as and
// whether a save writes it. Colours are stored as colour text; dates read, when
// missing, as the day `missing` days from today.
struct SettingKey
{
    QString key;
    Member member;
    QVariant missing;
    Saving saving = Saving::Always;
    // Reads the stored value where a plain conversion would take anything: invalid
    // when the key is missing or holds no value of its kind (which the reader says).
    QVariant (*read)(const QSettings &settings, const QString &key, const QVariant &missing) = nullptr;
};

// Every member kept in setting.ini, in the order a save writes them. The password is
// not here: it lives in the secret store (SmtpPasswordKeeper).
const std::vector<SettingKey> &settingKeys()
{
    using C = Configuration;
    static const std::vector<SettingKey> keys{
        {QStringLiteral("TextAlarmBGColorMode"), &C::textAlarmBGColorMode, QStringLiteral("rgba(232,194,251,255)")},
        {QStringLiteral("AlarmCaption"), &C::alarmCaption, QStringLiteral("ALARM!")},
        {QStringLiteral("TextAlarmMode"), &C::textAlarmMode, 0},
        {QStringLiteral("LineWidth"), &C::lineWidth, 2, Saving::Never},
        {QStringLiteral("ClearCmdCount"), &C::clearCmdCount, 2, Saving::Never},
        {QStringLiteral("LogMaxFileSize"), &C::logMaxFileSize, Logger::DefaultMaxFileSize / mebibyte, Saving::Never,
         readLogMaxFileSize},
        {QStringLiteral("SoundAlarmActive"), &C::soundAlarmActive, true},
        {QStringLiteral("Palette"), &C::palette, QStringLiteral("Default")},
        {QStringLiteral("Scale"), &C::scale, 2},
        {QStringLiteral("DockTWNC"), &C::dockTWNC, true},
        {QStringLiteral("DockTWS"), &C::dockTWS, true},
        {QStringLiteral("DockTalvik"), &C::dockTalvik, true},
        {QStringLiteral("DockAlarmLog"), &C::dockAlarmLog, true},
        {QStringLiteral("DockTree"), &C::dockTree, true},
        {QStringLiteral("DockProperty"), &C::dockProperty, true},
        {QStringLiteral("LockScreen"), &C::lockScreen, false},
        {QStringLiteral("AL_KeepDays"), &C::alKeepDays, 30, Saving::Always, readKeepDays},
        {QStringLiteral("UL_KeepDays"), &C::ulKeepDays, 30, Saving::Always, readKeepDays},
        {QStringLiteral("VL_KeepDays"), &C::vlKeepDays, 30, Saving::Always, readKeepDays},
        {QStringLiteral("AL_LastClear"), &C::alLastClear, -31},
        {QStringLiteral("UL_LastClear"), &C::ulLastClear, -31},
        {QStringLiteral("VL_LastClear"), &C::vlLastClear, -31},
        {QStringLiteral("LoadLastFile"), &C::loadLastFile, true},
        {QStringLiteral("recentFileList"), &C::recentFileList, QStringList()},
        {QStringLiteral("geometry"), &C::windowGeometry, QByteArray(), Saving::WhenHanded},
        {QStringLiteral("windowState"), &C::windowState, QByteArray(), Saving::WhenHanded},
        {QStringLiteral("SmtpHost"), &C::smtpHost, QString()},
        {QStringLiteral("SmtpContype"), &C::smtpContype, 2},
        {QStringLiteral("SmtpAuth"), &C::smtpAuth, true},
        {QStringLiteral("SmtpUsername"), &C::smtpUsername, QString()},
        {QStringLiteral("SmtpPort"), &C::smtpPort, 587},
        {QStringLiteral("SmtpSender"), &C::smtpSender, QString()},
        {QStringLiteral("SmtpRecipients"), &C::smtpRecipients, QString()},
        {QStringLiteral("SmtpSubject"), &C::smtpSubject, QString()},
    };
    return keys;
}

// Fills one member from its value read from the settings (invalid: missing or
// unreadable), converting as the member's type asks.
class MemberReader
{
public:
    MemberReader(Configuration &configuration, const QVariant &value, const SettingKey &key)
        : c(configuration), value(value), key(key)
    {
    }

    void operator()(QString Configuration::*member) const { c.*member = orMissing(key.missing).toString(); }
    void operator()(QColor Configuration::*member) const { c.*member = textToColor(orMissing(key.missing).toString()); }
    void operator()(qint32 Configuration::*member) const { c.*member = orMissing(key.missing).toInt(); }
    void operator()(bool Configuration::*member) const { c.*member = orMissing(key.missing).toBool(); }
    void operator()(QDate Configuration::*member) const
    {
        c.*member = orMissing(Clock::today().addDays(key.missing.toInt())).toDate();
    }
    void operator()(QStringList Configuration::*member) const { c.*member = orMissing(key.missing).toStringList(); }
    void operator()(QByteArray Configuration::*member) const { c.*member = orMissing(key.missing).toByteArray(); }

private:
    QVariant orMissing(const QVariant &missing) const { return value.isValid() ? value : missing; }

    Configuration &c;
    const QVariant &value;
    const SettingKey &key;
};

// A member's value in the form setting.ini keeps.
class StoredValue
{
public:
    explicit StoredValue(const Configuration &configuration) : c(configuration) {}

    QVariant operator()(QColor Configuration::*member) const { return storedColorText(c.*member); }
    template <typename T>
    QVariant operator()(T Configuration::*member) const
    {
        return QVariant::fromValue(c.*member);
    }

private:
    const Configuration &c;
};

} // namespace

Configuration::Configuration(QObject *parent) : Configuration(SettingsFile(), parent) {}

Configuration::Configuration(const SettingsFile &settingsFile, QObject *parent)
    : QObject(parent)
    , m_settingsFile(settingsFile)
    , m_writer(settingsFile)
{
    theConfiguration = this;
    connect(&m_writer, &SettingsWriter::written, this, &Configuration::takeSaveAnswer);
    connect(&m_smtpPasswordKeeper, &SmtpPasswordKeeper::loaded, this, &Configuration::takeLoadedPassword);
    connect(&m_smtpPasswordKeeper, &SmtpPasswordKeeper::saved, this, &Configuration::passwordSaved);
}

Configuration::~Configuration()
{
    qDeleteAll(soundAlarms);
    if (theConfiguration == this)
        theConfiguration = nullptr;
}

std::unique_ptr<QSettings> Configuration::openSettings()
{
    if (!theConfiguration)
        return SettingsFile().open();
    theConfiguration->m_writer.waitUntilWritten();
    return theConfiguration->m_settingsFile.open();
}

void Configuration::loadSettings()
{
    m_writer.waitUntilWritten();
    settingsRefusal = m_settingsFile.problem();
    if (!settingsRefusal.isEmpty())
        reportWarning(logSource, settingsRefusal + QStringLiteral(": the station runs on its default settings"));
    const std::unique_ptr<QSettings> settings = m_settingsFile.open();
    if (settings->status() == QSettings::FormatError) {
        // Saving rewrites the file from what could be read; keep the original for inspection.
        const QString original = m_settingsFile.path();
        const QString copy = original + QStringLiteral(".malformed");
        QFile::remove(copy);
        QFile::copy(original, copy);
        reportWarning(logSource, QStringLiteral("%1 is malformed: unreadable settings take their defaults "
                                                "(the original is kept as %2)")
                                     .arg(original, copy));
    }
    m_keptTexts.clear();
    for (const SettingKey &key : settingKeys()) {
        const QVariant value = key.read ? key.read(*settings, key.key, key.missing) : settings->value(key.key);
        std::visit(MemberReader(*this, value, key), key.member);
        // What the file holds stays there until the user sets a value in its place.
        if (!value.isValid() && settings->contains(key.key))
            m_keptTexts.insert(key.key, std::visit(StoredValue(*this), key.member));
    }
    if (theLogger)
        theLogger->setMaxFileSize(logMaxFileSize * mebibyte);
    m_smtpPasswordKeeper.load(*settings);
    smtpPassword.clear();
    m_smtpPasswordAsLoaded = smtpPassword;

    QDomDocument defaults(QStringLiteral("Defaults"));
    const bool defaultsRead = readDefaults(defaults);
    loadAlarmConditions(*settings, defaults, defaultsRead);
    // A defaults file that could not be read leaves the sound alarms in force.
    if (defaultsRead)
        loadSoundAlarms(defaults.documentElement());
}

void Configuration::loadSoundAlarms(const QDomNode &parent)
{
    qDeleteAll(soundAlarms);
    soundAlarms = SoundAlarmXml::readSoundAlarms(parent);
}

void Configuration::saveSoundAlarms(QDomDocument &document, QDomNode &parent) const
{
    SoundAlarmXml::writeSoundAlarms(document, parent, soundAlarms);
}

QVariantMap Configuration::savedValues() const
{
    QVariantMap values;
    for (const SettingKey &key : settingKeys()) {
        if (key.saving != Saving::Never)
            values.insert(key.key, std::visit(StoredValue(*this), key.member));
    }
    return values;
}

void Configuration::saveSettings()
{
    SettingChanges changes;
    for (const SettingKey &key : settingKeys()) {
        if (key.saving == Saving::Never)
            continue;
        const QVariant value = std::visit(StoredValue(*this), key.member);
        if (key.saving == Saving::WhenHanded && value.toByteArray().isEmpty())
            continue;
        if (m_keptTexts.contains(key.key)) {
            if (m_keptTexts.value(key.key) == value)
                continue;
            m_keptTexts.remove(key.key);
        }
        changes.append({key.key, value});
    }
    // A load still under way gives the password that an untouched member stands for.
    if (isSmtpPasswordLoading() && smtpPassword == m_smtpPasswordAsLoaded)
        m_smtpPasswordKeeper.saveLoadedPassword();
    else
        m_smtpPasswordKeeper.save(smtpPassword);
    for (const qint32 kind : conditionKinds)
        changes += conditionArray(alarmConditions, kind);
    m_savesAsked = m_writer.write(changes);
}

void Configuration::whenSettingsSaved(QObject *context, std::function<void(const QString &problem)> use)
{
    if (m_savesAnswered >= m_savesAsked) {
        use(m_lastSaveProblem);
        return;
    }
    const quint64 asked = m_savesAsked;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &Configuration::settingsSaved, context,
                          [this, connection, asked, use](const QString &problem) {
                              // An answer for earlier saves only: this one is still on its way.
                              if (m_savesAnswered < asked)
                                  return;
                              disconnect(*connection);
                              use(problem);
                          });
}

void Configuration::takeSaveAnswer(quint64 lastRequest, const QString &problem)
{
    m_savesAnswered = lastRequest;
    m_lastSaveProblem = problem;
    emit settingsSaved(problem);
}

void Configuration::setAlarmConditions(const QList<AlarmCondition> &conditions)
{
    alarmConditions = conditions;
}

SmtpSettings Configuration::smtpSettings() const
{
    SmtpSettings account;
    account.host = smtpHost.simplified();
    account.port = smtpPort;
    account.connectionType = (smtpContype == 1 || smtpContype == 2) ? smtpContype : 0;
    account.authMethod = smtpAuth ? 1 : 0;
    account.user = smtpUsername.simplified();
    account.password = SmtpPasswordKeeper::decode(smtpPassword);
    account.sender = smtpSender.simplified();
    account.recipients = smtpRecipients.simplified();
    return account;
}

void Configuration::withSmtpSettings(QObject *context, std::function<void(const SmtpSettings &)> use)
{
    if (!smtpAuth || !isSmtpPasswordLoading()) {
        use(smtpSettings());
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &Configuration::smtpPasswordLoaded, context, [this, connection, use] {
        disconnect(*connection);
        use(smtpSettings());
    });
}

void Configuration::takeLoadedPassword(const QString &encodedPassword)
{
    if (smtpPassword == m_smtpPasswordAsLoaded) {
        smtpPassword = encodedPassword;
        m_smtpPasswordAsLoaded = encodedPassword;
    }
    if (!isSmtpPasswordLoading())
        emit smtpPasswordLoaded();
}

void Configuration::passwordSaved(bool persisted)
{
    // The store holds the password now: an older station's key in setting.ini goes.
    if (persisted)
        m_savesAsked = m_writer.write({{SmtpPasswordKeeper::legacyKey, QVariant()}});
    if (!isSmtpPasswordSaving())
        emit smtpPasswordSaved(persisted);
}

bool Configuration::readDefaults(QDomDocument &defaults)
{
    QFile file(AppPaths::file(defaultsFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        reportWarning(logSource, QStringLiteral("%1 cannot be opened (%2): its defaults are not used")
                                     .arg(file.fileName(), file.errorString()));
        return false;
    }
    // Its sound alarms go into every workspace saved: their names, like those of
    // its conditions, are held to the bound a workspace file holds them to.
    const XmlGate::TextLimit names{0, QString(), {QStringLiteral("name")}, Velkor::MaxNameLength};
    QString reason;
    if (!XmlGate::parse(file, defaults, &reason, {}, names)) {
        reportWarning(logSource, QStringLiteral("%1 is refused: it %2; its defaults are not used")
                                     .arg(file.fileName(), reason));
        return false;
    }
    return true;
}

void Configuration::loadAlarmConditions(QSettings &settings, const QDomDocument &defaults, bool defaultsRead)
{
    alarmConditions.clear();
    conditionFallbacks.clear();
    // Both groups are read first: whether the station stores any condition decides
    // what an empty group means.
    int claimed[2] = {0, 0};
    QList<AlarmCondition> stored[2];
    for (const qint32 kind : conditionKinds)
        stored[kind] = readConditionGroup(settings, kind, claimed[kind]);
    const bool nothingStored = stored[0].isEmpty() && stored[1].isEmpty();

    const QDomElement root = defaults.documentElement();
    QDomDocument builtIn;
    for (const qint32 kind : conditionKinds) {
        const QString group = conditionGroupName(kind);
        QList<AlarmCondition> &conditions = stored[kind];
        // A group that claims conditions and yields none is damaged: supervising
        // without it would show every alarm of its kind as normal.
        const bool damaged = claimed[kind] >= 1 && conditions.isEmpty();
        if (!conditions.isEmpty()) {
            alarmConditions += conditions;
            continue;
        }
        if (!damaged && defaultsRead) {
            conditions = conditionsOf(root, group, kind);
            // The defaults go into setting.ini at once, so the file shows what is in force.
            SettingsWriter::apply(settings, conditionArray(conditions, kind));
        } else if (damaged || nothingStored) {
            // An empty group beside stored conditions of the other kind is the
            // operator's choice; a station that stores none has never been set up.
            const QString problem =
                damaged ? QStringLiteral("The group %1 of %2 is damaged (it claims %3 conditions and none can be read)")
                              .arg(group, settings.fileName(), QString::number(claimed[kind]))
                        : QStringLiteral("%1 holds no group %2").arg(settings.fileName(), group);
            if (defaultsRead)
                conditions = conditionsOf(root, group, kind);
            if (!conditions.isEmpty()) {
                reportFallback(problem + QStringLiteral(": the station supervises with the conditions of %1")
                                             .arg(AppPaths::file(defaultsFileName)));
            } else {
                if (builtIn.isNull())
                    readBuiltInDefaults(builtIn);
                conditions = conditionsOf(builtIn.documentElement(), group, kind);
                reportFallback(problem
                               + QStringLiteral(" and %1 gives none: the station supervises with its built-in copy "
                                                "of the shipped conditions (%2 of them)")
                                     .arg(AppPaths::file(defaultsFileName), QString::number(conditions.size())));
            }
        }
        alarmConditions += conditions;
    }
}

QList<AlarmCondition> Configuration::readConditionGroup(QSettings &settings, qint32 kind, int &claimed)
{
    const QString group = conditionGroupName(kind);
    QList<AlarmCondition> conditions;
    settings.beginGroup(group);
    claimed = settings.beginReadArray(group);
    // The size is only the file's claim: the items are read as far as they go, and
    // never beyond what the station can hold.
    const int readable = qMin(claimed, maxConditionsPerGroup);
    int read = 0;
    for (; read < readable; ++read) {
        settings.setArrayIndex(read);
        if (settings.childKeys().isEmpty())
            break;
        if (settings.value(QStringLiteral("GroupName"), QString()).toString() == group)
            conditions.append(conditionFromSettings(settings, kind));
    }
    settings.endArray();
    settings.endGroup();
    if (claimed >= 1 && read < claimed)
        reportWarning(logSource, QStringLiteral("The group %1 of %2 claims %3 conditions, but only its first %4 are "
                                                "read (it holds no more, and at most %5 are kept)")
                                     .arg(group, settings.fileName(), QString::number(claimed), QString::number(read),
                                          QString::number(maxConditionsPerGroup)));
    return conditions;
}

QList<AlarmCondition> Configuration::conditionsOf(const QDomElement &root, const QString &group, qint32 kind)
{
    QList<AlarmCondition> conditions;
    for (QDomElement element = root.firstChildElement(group); !element.isNull();
         element = element.nextSiblingElement(group))
        conditions.append(conditionFromElement(element, kind));
    return conditions;
}

void Configuration::readBuiltInDefaults(QDomDocument &builtIn)
{
    initBuiltInDefaults();
    QFile file(builtInDefaultsPath);
    QString reason;
    // Compiled in from the shipped file: failing here is a fault of the build.
    if (!file.open(QIODevice::ReadOnly) || !XmlGate::parse(file, builtIn, &reason))
        reportWarning(logSource, QStringLiteral("The built-in alarm conditions cannot be read (%1)").arg(reason));
}

void Configuration::reportFallback(const QString &message)
{
    conditionFallbacks.append(message);
    reportWarning(logSource, message);
}

} // namespace VelkorPalisor
