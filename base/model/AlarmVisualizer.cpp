/*
 * Turns the configured alarm conditions, device records and sensor states into levels, colours,
 * texts and pictures. The static questions go through theAlarmVisualizer to the condition list its
 * source supplies; keys in that list are matched to Velkor enum values by name, and a missing
 * instance, source or match gives a default answer. Single questions search the list from the
 * front, while EnergizerLooks resolves the parameters in one pass and is kept per thread until the
 * list changes. Both take level and colour from the first active match, but e-mail from any match.
 * The gate and taut-wire evaluations build on these answers.
 */
#include "base/model/AlarmVisualizer.h"

#include "base/model/AlarmStatus.h"
#include "base/sdk/EnergizerDecoder.h"
#include "base/sdk/TautWireDecoder.h"
#include "base/vocabulary/Velkor.h"

#include <QDebug>
#include <QHash>
#include <QMetaEnum>

#include <atomic>

AlarmVisualizer *theAlarmVisualizer = nullptr;

namespace {

// Takes the names from Velkor's meta-object, so a key matches only when spelled exactly like the
// enumerator. An enum name the meta-object does not hold gives an empty table, and with it -1 for
// every lookup.
QHash<QString, int> keysOf(const char *enumName)
{
    const QMetaObject &mo = Velkor::staticMetaObject;
    const QMetaEnum e = mo.enumerator(mo.indexOfEnumerator(enumName));
    QHash<QString, int> keys;
    for (int i = 0; i < e.keyCount(); ++i)
        keys.insert(QString::fromLatin1(e.key(i)), e.value(i));
    return keys;
}

// Any kind other than ParameterKind is looked up among the sensor states.
int keyValue(const AlarmCondition &condition)
{
    if (condition.kind == AlarmCondition::ParameterKind)
        return AlarmVisualizer::energParamFromKey(condition.deviceParamName);
    return AlarmVisualizer::sensorStateFromKey(condition.deviceParamName);
}

// The first active condition of a kind whose key names the value, or null. A key
// that names nothing maps to -1 and so matches no value, -1 included.
const AlarmCondition *firstCondition(const QList<AlarmCondition> &conditions, int kind, int value)
{
    if (value < 0)
        return nullptr;
    for (const AlarmCondition &condition : conditions) {
        if (condition.active && condition.kind == kind && keyValue(condition) == value)
            return &condition;
    }
    return nullptr;
}

struct Look
{
    int level;
    QColor color;
};

// Level and colour of the first active condition of a kind that names the value;
// level OK and the fallback colour without one.
Look firstLook(int kind, int value, const QColor &fallback)
{
    // This copy must outlive the pointer firstCondition() returns, which leads into it.
    const QList<AlarmCondition> conditions = AlarmVisualizer::conditionsInForce();
    const AlarmCondition *condition = firstCondition(conditions, kind, value);
    return condition ? Look{condition->alarmStatus, condition->alarmColor} : Look{AlarmStatus::OK, fallback};
}

} // namespace

AlarmVisualizer::AlarmVisualizer(QObject *parent)
    : QObject(parent)
{
    theAlarmVisualizer = this;
}

AlarmVisualizer::~AlarmVisualizer()
{
    // A later instance replaces an earlier one in the pointer, so destroying the earlier one must
    // not clear it.
    if (theAlarmVisualizer == this)
        theAlarmVisualizer = nullptr;
}

void AlarmVisualizer::setConditionSource(ConditionSource source)
{
    m_conditionSource = std::move(source);
}

void AlarmVisualizer::setAlarmSensorModeQuestion(AlarmSensorModeQuestion question)
{
    m_alarmSensorModeQuestion = std::move(question);
}

// A copy of the list, shallow: the settings dialog may assign a new one between two
// lookups.
QList<AlarmCondition> AlarmVisualizer::conditionsInForce()
{
    const QList<AlarmCondition> *conditions = conditionList();
    return conditions ? *conditions : QList<AlarmCondition>();
}

// Null when there is no instance, no source, or the source has no list. The pointer leads into the
// owner's own list and is meant for immediate use; conditionsInForce() gives a copy that can be
// kept.
const QList<AlarmCondition> *AlarmVisualizer::conditionList()
{
    const AlarmVisualizer *presentation = theAlarmVisualizer;
    return presentation && presentation->m_conditionSource ? presentation->m_conditionSource() : nullptr;
}

bool AlarmVisualizer::alarmSensorMode(const Node *row)
{
    const AlarmVisualizer *presentation = theAlarmVisualizer;
    return row && presentation && presentation->m_alarmSensorModeQuestion
           && presentation->m_alarmSensorModeQuestion(row);
}

AlarmVisualizer::EnergizerLooks::EnergizerLooks()
{
    // Shared by all threads and counted up before use: the first set made gets 1, so a memo that
    // starts with 0 matches none.
    static std::atomic<quint64> made{0};
    m_generation = ++made;
    const QList<AlarmCondition> conditions = conditionsInForce();
    for (const AlarmCondition &condition : conditions) {
        if (!condition.active || condition.kind != AlarmCondition::ParameterKind)
            continue;
        const int param = energParamFromKey(condition.deviceParamName);
        // A key that names nothing gives -1, and a value past the array has no slot; both are
        // passed over.
        if (param < 0 || param >= int(m_looks.size()))
            continue;
        Look &look = m_looks[param];
        // The first active condition fixes level and colour, while e-mail is gathered from all of
        // them. With Warning without e-mail followed by Critical with e-mail for one parameter,
        // the look is Warning with e-mail.
        if (!look.configured) {
            look.configured = true;
            look.level = condition.alarmStatus;
            look.color = condition.alarmColor;
        }
        look.email = look.email || condition.sendEmail;
    }
}

const AlarmVisualizer::EnergizerLooks &AlarmVisualizer::EnergizerLooks::inForce()
{
    // One per thread: a thread never waits for another's.
    thread_local QList<AlarmCondition> madeFrom;
    thread_local EnergizerLooks looks;
    // The list in force is compared where it lies, not copied for the question.
    const QList<AlarmCondition> none;
    const QList<AlarmCondition> *conditions = conditionList();
    const QList<AlarmCondition> &now = conditions ? *conditions : none;
    // Compares the shared data block, not the elements. Because madeFrom holds a reference to that
    // block, an edit by the owner has to detach into a new one, which shows here as a difference.
    // The reference returned below stays valid, but its contents are replaced by a later call on
    // the same thread once the list has changed.
    if (!now.isSharedWith(madeFrom)) {
        looks = EnergizerLooks();
        madeFrom = now;
    }
    return looks;
}

// Null both for a parameter outside the array and for one that no active condition names, so the
// three answers below need one test for their defaults.
const AlarmVisualizer::EnergizerLooks::Look *AlarmVisualizer::EnergizerLooks::look(int param) const
{
    return param >= 0 && param < int(m_looks.size()) && m_looks[param].configured ? &m_looks[param] : nullptr;
}

int AlarmVisualizer::EnergizerLooks::alarmStatus(int param) const
{
    const Look *configured = look(param);
    return configured ? configured->level : AlarmStatus::OK;
}

QColor AlarmVisualizer::EnergizerLooks::alarmColor(int param) const
{
    const Look *configured = look(param);
    return configured ? configured->color : QColor(Qt::gray);
}

bool AlarmVisualizer::EnergizerLooks::sendsEmail(int param) const
{
    const Look *configured = look(param);
    return configured && configured->email;
}

// The table is built on the first call and kept for the life of the program; an unknown key gives
// -1.
int AlarmVisualizer::energParamFromKey(const QString &key)
{
    static const QHash<QString, int> keys = keysOf("EnergParam");
    return keys.value(key, -1);
}

int AlarmVisualizer::sensorStateFromKey(const QString &key)
{
    static const QHash<QString, int> keys = keysOf("SensorState");
    return keys.value(key, -1);
}

QString AlarmVisualizer::statusText(int level)
{
    // Every row a view shows or filters asks, many times a second: each text is
    // looked up once.
    switch (level) {
    // Each text is translated at its first use and keeps that language afterwards.
    case AlarmStatus::Warning: { static const QString text = tr("Warning"); return text; }
    case AlarmStatus::Critical: { static const QString text = tr("Critical"); return text; }
    case AlarmStatus::Failure: { static const QString text = tr("Failure"); return text; }
    case AlarmStatus::Tamper: { static const QString text = tr("Tamper"); return text; }
    case AlarmStatus::Off: { static const QString text = tr("Off"); return text; }
    case AlarmStatus::OffLine: { static const QString text = tr("OffLine"); return text; }
    // Levels without a case, such as 5, also read as OK.
    default: { static const QString text = tr("OK"); return text; }
    }
}

QPixmap AlarmVisualizer::statusPixmap(int code)
{
    // The codes with a picture of their own are the AlarmStatus levels 0 to 4 and 7; any other,
    // OffLine (8) included, gets the grey knob.
    switch (code) {
    case 0: return QPixmap(QStringLiteral(":/ui_images/Knob-Valid-Green-icon.png"));
    case 1: return QPixmap(QStringLiteral(":/ui_images/Knob-Orange-Warning.png"));
    case 2: return QPixmap(QStringLiteral(":/ui_images/Knob-Red-Warning.png"));
    case 3: return QPixmap(QStringLiteral(":/ui_images/Knob-Graphity-Warning.png"));
    case 4: return QPixmap(QStringLiteral(":/ui_images/Knob-Purple-Warning.png"));
    case 7: return QPixmap(QStringLiteral(":/ui_images/Knob-Blue-Warning.png"));
    default: return QPixmap(QStringLiteral(":/ui_images/Knob-Grey-icon.png"));
    }
}

QIcon AlarmVisualizer::statusIcon(int code)
{
    return QIcon(statusPixmap(code));
}

int AlarmVisualizer::alarmStatus(int param)
{
    return firstLook(AlarmCondition::ParameterKind, param, QColor(Qt::gray)).level;
}

QColor AlarmVisualizer::alarmColor(int param)
{
    return firstLook(AlarmCondition::ParameterKind, param, QColor(Qt::gray)).color;
}

bool AlarmVisualizer::sendsEmail(int param)
{
    if (param < 0)
        return false;
    // The search goes on past the first match, because the condition that sets the level may not
    // ask for e-mail while a later one does. EnergizerLooks gathers the wish in the same way.
    const QList<AlarmCondition> conditions = conditionsInForce();
    for (const AlarmCondition &condition : conditions) {
        if (condition.active && condition.kind == AlarmCondition::ParameterKind && condition.sendEmail
            && energParamFromKey(condition.deviceParamName) == param)
            return true;
    }
    return false;
}

int AlarmVisualizer::sensorAlarmStatus(int state)
{
    return firstLook(AlarmCondition::SensorKind, state, QColor(Qt::lightGray)).level;
}

QColor AlarmVisualizer::sensorColor(int state)
{
    return firstLook(AlarmCondition::SensorKind, state, QColor(Qt::lightGray)).color;
}

// Only Maintenance takes its level from the conditions; the other known states have a fixed one.
// The colour comes from the conditions for all of them, so an Alarm whose condition says Warning
// is still Critical but wears that condition's colour.
AlarmStateInfo AlarmVisualizer::sensorStateInfo(int state)
{
    AlarmStateInfo info;
    info.state = state;
    switch (Velkor::SensorState(state)) {
    case Velkor::SensorState::Ready:
        info.texts << QStringLiteral("Ready");
        info.level = AlarmStatus::OK;
        break;
    case Velkor::SensorState::Alarm:
        info.texts << QStringLiteral("Alarm");
        info.level = AlarmStatus::Critical;
        break;
    case Velkor::SensorState::Maintenance:
        info.texts << QStringLiteral("Maintenance");
        info.level = sensorAlarmStatus(state);
        break;
    case Velkor::SensorState::Inactive:
    case Velkor::SensorState::Undefinied:
        info.texts << QStringLiteral("Inactive");
        info.level = AlarmStatus::OffLine;
        break;
    default:
        // The result then carries the state number but no text, and its level and colour stay as
        // constructed.
        qWarning() << "AlarmVisualizer: no sensor state" << state;
        return info;
    }
    info.color = sensorColor(state);
    return info;
}

bool AlarmVisualizer::recordHasData(const DeviceData &record)
{
    // The first three bytes do not count as data: a record of 5, 1, 2 followed by zeros has none.
    return record.size() > 3 && std::any_of(record.begin() + 3, record.end(), [](unsigned char b) { return b != 0; });
}

AlarmStateInfo AlarmVisualizer::gateState(const DeviceData &record, int layout)
{
    AlarmStateInfo info = okStateInfo();
    if (!recordHasData(record)) {
        info.level = AlarmStatus::OffLine;
        info.color = QColor(196, 196, 196);
        return info;
    }
    // A present alarm settles the answer: its text is given even when its level raises nothing,
    // and the history is not looked at, whatever level that has.
    if (getEnergizerParam(record, Velkor::GateAlarm, layout).toBool()) {
        info.texts << QStringLiteral("GateAlarm");
        const int level = alarmStatus(Velkor::GateAlarm);
        if (level > info.level) {
            info.level = level;
            info.color = alarmColor(Velkor::GateAlarm);
        }
        return info;
    }
    // The history is mentioned only when its level outranks the starting one, unlike the present
    // alarm above.
    if (getEnergizerParam(record, Velkor::GateAlarmHsty, layout).toBool()) {
        const int level = alarmStatus(Velkor::GateAlarmHsty);
        if (level > info.level) {
            info.texts << QStringLiteral("GateAlarmHsty");
            info.level = level;
            info.color = alarmColor(Velkor::GateAlarmHsty);
        }
    }
    return info;
}

AlarmStateInfo AlarmVisualizer::tautWireSummary(const DeviceData &record)
{
    // Each sensor takes two bytes: sensor 1 has bytes 0 and 1, sensor 31 has bytes 60 and 61. The
    // record must therefore hold at least 62 bytes.
    constexpr int sensorCount = 31;
    AlarmStateInfo info = okStateInfo();
    info.state = int(Velkor::SensorState::Ready);
    for (int n = 1; n <= sensorCount; ++n) {
        const DeviceData entry{record.at(2 * n - 2), record.at(2 * n - 1)};
        const int state = int(twSensorState(entry));
        const AlarmStateInfo sensor = sensorStateInfo(state);
        // Strictly higher, so among sensors of equal level the lowest number gives the colour and
        // the state.
        if (sensor.level > info.level) {
            info.level = sensor.level;
            info.color = sensor.color;
            info.state = state;
        }
        // Listed even when the sensor does not raise the level; sensor 3 in alarm gives "Sn3:
        // Alarm".
        if (state != int(Velkor::SensorState::Ready))
            info.texts << QStringLiteral("Sn%1: %2").arg(QString::number(n), sensor.texts.value(0));
    }
    if (info.texts.isEmpty())
        info.texts << tr("All sensors are Ready");
    return info;
}

AlarmStateInfo AlarmVisualizer::okStateInfo()
{
    AlarmStateInfo info;
    // Gray unless an active condition names StateIsOK.
    info.color = alarmColor(Velkor::StateIsOK);
    return info;
}
