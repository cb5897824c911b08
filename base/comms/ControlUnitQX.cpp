#include "base/comms/ControlUnitQX.h"

#include "base/comms/ClientQX5.h"
#include "base/comms/EnergizerSite.h"
#include "base/diagnostics/Clock.h"
#include "base/diagnostics/Logger.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/model/Utilities.h"
#include "base/sdk/IOCardDecoder.h"
#include "base/settings/Configuration.h"

#include <QTimer>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {
using EnergizerCommand::setBit;
constexpr int LastEnergizer = 32;
constexpr size_t RecordSize = 32;
constexpr int StatusColumn = 1;
constexpr int Zone1Column = 2;
constexpr int Zone2Column = 4;
constexpr int DurationColumn = 7;
constexpr int AttemptsColumn = 8;
constexpr int LastTryColumn = 9;
constexpr int HighVoltageByte = 3;
constexpr int ZoneOnByte = 4;
constexpr int IoRelayRecordByte = 6;
constexpr unsigned char ZoneOnBit = 0x80;
constexpr unsigned char ZoneHighBit = 0x02;
constexpr int DefaultClearSweeps = 2;
const QString LogSource = QStringLiteral("Palisor");

struct ZoneLayout
{
    size_t recordByte;
    int latchBit;
    const char *caption; // of the zone's element when the row has none
    const char *clearLine;
};
constexpr ZoneLayout Zones[2] = {
    {13, 1, "Sector1", "Set sendClearAlarm for Z1"},
    {20, 2, "Sector2", "Set sendClearAlarm for Z2"},
};

QString statusName(int status)
{
    return AlarmVisualizer::statusText(status);
}

// What the views show of a state row besides its record, from the parts a record
// can change: a controller repeats the same record every second, and a row whose
// shown parts all stay as they were is not announced to the views again.
struct ShownParts
{
    explicit ShownParts(const Node &row)
        : columns{row.data(StatusColumn), row.data(Zone1Column), row.data(Zone2Column), row.data(AttemptsColumn)}
        , statusText(row.statusText)
        , colors{row.statusColor, row.zone1Color, row.zone2Color, row.gateColor, row.cardColor}
        , latches(row.alarmLatches)
    {
    }
    bool operator==(const ShownParts &other) const
    {
        return std::equal(std::begin(columns), std::end(columns), std::begin(other.columns))
               && std::equal(std::begin(colors), std::end(colors), std::begin(other.colors))
               && statusText == other.statusText && latches == other.latches;
    }

    QVariant columns[4];
    QString statusText;
    QColor colors[5];
    quint32 latches;
};

// A repeated record leaves the columns it sets as they are: a column is written
// only when it holds another value.
void setIntColumn(Node *row, int column, int value)
{
    if (column >= row->columns.size())
        return;
    const QVariant &current = row->columns.at(column);
    if (current.userType() != QMetaType::Int || current.toInt() != value)
        row->setDataAt(column, value);
}

// Whether an arriving record is the one the row holds, with the R40 bit the
// detect type gives an energizer's.
bool isRepeated(const DeviceData &record, const DeviceData &held, bool energizer, bool r40)
{
    constexpr size_t typeByte = 3;
    if (record.size() != held.size() || record.size() <= typeByte)
        return false;
    unsigned char type = record[typeByte];
    if (energizer)
        setBit(type, 1, r40);
    return type == held[typeByte] && std::equal(record.begin(), record.begin() + typeByte, held.begin())
           && std::equal(record.begin() + typeByte + 1, record.end(), held.begin() + typeByte + 1);
}

// Whether a device's row shows what a pass over its record would write, so that
// a repeated record, or the map's look at the row, changes nothing on it: the row
// shows a record's normal card colour under the conditions in force and, for an
// energizer, its evaluation, for an I/O card the normal status a record gives it.
bool isSettled(Node &row, bool energizer)
{
    if (!row.hasData || row.cardColor != AlarmVisualizer::EnergizerLooks::inForce().alarmColor(Velkor::StateIsOK))
        return false;
    if (energizer)
        return row.holdsItsEvaluation();
    if (row.columnCount() <= StatusColumn)
        return false;
    const QVariant &status = row.columns.at(StatusColumn);
    return status.userType() == QMetaType::Int && status.toInt() == 0 && row.statusText == QLatin1String("OK");
}

// A duration under a day as "HH:mm:ss", written out by hand into the row's
// duration text where it stands: every reported row shows one anew each second,
// and a text of its own is rewritten without being made again.
void writeDuration(Node &row, qint64 ms)
{
    if (DurationColumn >= row.columns.size())
        return;
    QVariant &cell = row.columns[DurationColumn];
    if (cell.userType() != QMetaType::QString || static_cast<const QString *>(cell.constData())->size() != 8)
        cell = QString(8, QLatin1Char(':'));
    QChar *text = static_cast<QString *>(cell.data())->data();
    const int seconds = int(ms % (24 * 3600 * 1000) / 1000);
    const int fields[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (int i = 0; i < 3; ++i) {
        text[3 * i] = QLatin1Char(char('0' + fields[i] / 10));
        text[3 * i + 1] = QLatin1Char(char('0' + fields[i] % 10));
    }
}
} // namespace

// The levels of an energizer's zones and gate a state row shows, compared before
// and after a record.
struct ControlUnitQX::ZoneLevels
{
    static ZoneLevels of(Node &row)
    {
        ZoneLevels levels;
        levels.zone1 = row.zone1State().level;
        levels.zone2 = row.zone2State().level;
        levels.gate = row.gateState().level;
        return levels;
    }
    bool operator==(const ZoneLevels &other) const
    {
        return zone1 == other.zone1 && zone2 == other.zone2 && gate == other.gate;
    }

    int zone1 = 0;
    int zone2 = 0;
    int gate = 0;
};

ControlUnitQX::ControlUnitQX(EnergizerSite *site, Node *workspace, QObject *parent)
    : ControlUnitAbstract(workspace, parent)
    , m_site(site)
{
    setSiteType(QX5);
    if (site) {
        takeSettingsFrom(*site);
        site->setUnit(this);
    }
    setObjectName(QStringLiteral("ControlUnit"));

    // The pace is the least gap after the frame last sent: a repeating timer keeps
    // its schedule after a late tick and would then send two frames nearly back to
    // back, and a coarse one may fire early.
    m_clearTimer = new QTimer(this);
    m_clearTimer->setSingleShot(true);
    m_clearTimer->setTimerType(Qt::PreciseTimer);
    connect(m_clearTimer, &QTimer::timeout, this, &ControlUnitQX::globalClsAlrmCmd);

    m_link = new ClientQX5(0, this);
    setClient(m_link);
    connect(m_link, &Client::tcpInUpdate, this, &ControlUnitQX::seanUpdateArray);
    connect(m_link, &Client::dataUpdate, this, &ControlUnitQX::dataUpdate);
    connect(m_link, &Client::readHandled, this, &ControlUnitQX::showChangedRows);
    connect(this, &ControlUnitQX::sendCmd, m_link, &Client::sendRequest);
    connect(this, &ControlUnitAbstract::comBreaked, this, &ControlUnitQX::resetSite);
    connect(m_link, &Client::commStatus, this, &ControlUnitQX::connStatus);
    connStatus(m_link->status());
}

void ControlUnitQX::takeSettingsFrom(const EnergizerSite &site)
{
    setAddress(site.ip(), site.port());
    setAlarmSensorMode(site.alarmSensorMode());
    setReverseLogic(site.reverseLogic());
}

EnergizerSite *ControlUnitQX::site() const
{
    return m_site;
}

Node *ControlUnitQX::stateNode()
{
    return m_site ? m_site->stateNode() : nullptr;
}

Node *ControlUnitQX::siteNode()
{
    return m_site ? m_site->siteNode() : nullptr;
}

QUuid ControlUnitQX::siteUuid()
{
    return m_site ? m_site->uuid() : QUuid();
}

bool ControlUnitQX::isClearSweepRunning() const
{
    return m_clearTimer->isActive();
}

IOCardRules::ReportedCounts ControlUnitQX::reportedCounts() const
{
    return {m_link->energizerCount(), m_link->ioCardCount()};
}

bool ControlUnitQX::isReported(int address) const
{
    return reportedCounts().covers(address);
}

void ControlUnitQX::logInfo(const QString &message) const
{
    if (theLogger)
        theLogger->write(Logger::SystemInfo, LogSource, message);
}

void ControlUnitQX::markRowChanged(int index)
{
    if (m_changedFirst < 0 || index < m_changedFirst)
        m_changedFirst = index;
    m_changedLast = qMax(m_changedLast, index);
}

void ControlUnitQX::showChangedRows()
{
    if (m_changedFirst < 0)
        return;
    const int first = std::exchange(m_changedFirst, -1);
    const int last = std::exchange(m_changedLast, -1);
    Node *state = stateNode();
    if (stateModel && state)
        stateModel->refreshRows(state, first, qMin(last, state->childCount() - 1));
}

void ControlUnitQX::dataUpdate(const DeviceData &record)
{
    m_dataValid = m_link->isDataValid();
    Node *state = stateNode();
    if (record.empty() || record[0] == 0 || !m_dataValid || !state)
        return;
    // A record names its device by its address, the row's place under the state node.
    const int address = record[0];
    Node *row = state->child(address - 1);
    if (!row || !row->enabled || !isReported(address))
        return;
    if (updateDevice(row, address, record))
        row->hasData = true;
    applyRelayRules(row);
}

void ControlUnitQX::seanUpdateArray(DeviceDataVector qx5Data)
{
    Node *state = stateNode();
    if (!state)
        return;
    const int rows = qMin(state->childCount(), EnergizerSite::DeviceCount);
    for (int i = 0; i < rows; ++i) {
        Node *row = state->child(i);
        if (!row->enabled || !isReported(i + 1))
            continue;
        if (updateDevice(row, i + 1, qx5Data.value(i + 1)))
            row->hasData = true;
    }
    showChangedRows();
    // The pass above ran with the flag it had: the table that completes the first
    // sweep is applied although the flag was still false.
    m_dataValid = m_link->isDataValid();
    applyRelayRules(state);
}

bool ControlUnitQX::updateDevice(Node *row, int address, const DeviceData &record)
{
    // A record that is not a whole row of the device table is no record.
    if (record.size() < RecordSize || record[0] == 0 || !row->enabled)
        return false;
    const bool energizer = address <= LastEnergizer;

    // The controller does not tell an R40 apart; the detect type set here does.
    const bool r40 = energizer && row->detectType() == DetectType::R40;
    // A controller repeats its records every second. A repeated record is read
    // where the row keeps it, not copied twice. An energizer's zone and gate
    // levels come from its record alone and are read from the new one below: for
    // a repeated record they are not worked out a second time beforehand.
    const bool repeated = isRepeated(record, row->deviceData, energizer, r40);
    DeviceData arrived;
    DeviceData previous;
    if (!repeated) {
        arrived = record;
        if (energizer)
            setBit(arrived[3], 1, r40);
        previous = row->deviceData;
    }
    const DeviceData &newRecord = repeated ? row->deviceData : arrived;
    const DeviceData &oldRecord = repeated ? row->deviceData : previous;
    const bool logging = theLogger && theLogger->isEnabled();
    if (repeated && !logging && isSettled(*row, energizer)) {
        // What the record is still sampled, its switches still taken and its
        // heartbeat still given for: the rest would write the row as it is.
        takeSwitches(row, newRecord, oldRecord, energizer);
        emit energHearbeat(row, false);
        return true;
    }

    const ShownParts shownBefore(*row);
    const int oldStatus = row->status();
    row->setStatusOk();
    const bool levelsKept = energizer && repeated;
    const ZoneLevels levelsBefore = levelsKept ? ZoneLevels() : ZoneLevels::of(*row);
    if (logging)
        logArrival(*row, address, record);
    // The sample is taken while the row still holds the previous record.
    if (takeSwitches(row, newRecord, oldRecord, energizer)) {
        command(row, Velkor::ClrAlms, true);
        logInfo(QStringLiteral("Sent ClearAlms"));
    }
    if (!repeated)
        row->deviceData = arrived;

    Node *element = row->twin;
    if (m_dataValid && element && element->type == NodeType::IOCard && !element->inputMap.isEmpty()
        && ioCardInputChanged(newRecord, oldRecord, -1, RecordLayout::Station))
        applyInputRules(element, oldRecord, newRecord);

    bool changed = false;
    if (energizer) {
        changed = showEnergizerStatus(row, oldStatus, levelsKept ? nullptr : &levelsBefore);
    } else {
        row->setStatusOk();
        setIntColumn(row, StatusColumn, 0);
    }
    if (changed || !repeated || !(ShownParts(*row) == shownBefore))
        markRowChanged(address - 1);
    emit energHearbeat(row, changed);
    return true;
}

void ControlUnitQX::logArrival(const Node &row, int address, const DeviceData &record) const
{
    logInfo(QString(53, QLatin1Char('-')));
    logInfo(QStringLiteral("Got data from QX5 for Energizer No%1").arg(address));
    logInfo(QStringLiteral("Data that  was: %1").arg(bytesToHex(row.deviceData, QString())));
    logInfo(QStringLiteral("Data that came: %1").arg(bytesToHex(record, QString())));
}

// An energizer's voltage is sampled and its zones' switches taken into the row's
// output bytes, an I/O card's relays into its own; true when a zone that switched
// holds a latched alarm to be cleared.
bool ControlUnitQX::takeSwitches(Node *row, const DeviceData &newRecord, const DeviceData &oldRecord, bool energizer)
{
    if (!energizer) {
        row->outputState[HighVoltageByte] = newRecord[IoRelayRecordByte];
        return false;
    }
    emit writeVoltageLog(host(), row);
    bool clearAlarms = false;
    updateZone(row, newRecord, oldRecord, 0, clearAlarms);
    updateZone(row, newRecord, oldRecord, 1, clearAlarms);
    return clearAlarms;
}

// Shows the status and zone levels the energizer's record gives; true when one of
// them changed from what the row showed (`before`; none for a repeated record,
// whose levels are those it gives now), which is logged and restarts the count of
// the row's attempts.
bool ControlUnitQX::showEnergizerStatus(Node *row, int oldStatus, const ZoneLevels *before)
{
    const int status = row->updateEnergizerStatus();
    setIntColumn(row, StatusColumn, status);
    ZoneLevels now;
    now.zone1 = row->zone1State().level;
    now.zone2 = row->zone2State().level;
    setIntColumn(row, Zone1Column, now.zone1);
    setIntColumn(row, Zone2Column, now.zone2);
    now.gate = row->gateState().level;
    const ZoneLevels &was = before ? *before : now;
    if (status == oldStatus && now == was)
        return false;
    logInfo(QStringLiteral("Status EG changed, was: %1   now: %2").arg(statusName(oldStatus), statusName(status)));
    logInfo(QStringLiteral("Status Z1 changed, was: %1   now: %2").arg(statusName(was.zone1), statusName(now.zone1)));
    logInfo(QStringLiteral("Status Z2 changed, was: %1   now: %2").arg(statusName(was.zone2), statusName(now.zone2)));
    emit writeAlarmLog(row->parent()->data(0).toString(), row->data(0).toString(), row->statusText,
                       QStringLiteral("Status is ") + statusName(status));
    row->setData(AttemptsColumn, 0);
    row->updateTimer.restart();
    if (alarmSensorMode() && status == 0)
        command(row, Velkor::ClrAlms, true);
    return true;
}

// Takes a zone's switch and voltage into the row's output bytes and logs a zone
// that switched on or off; one with a latched alarm is to be cleared.
void ControlUnitQX::updateZone(Node *row, const DeviceData &newRecord, const DeviceData &oldRecord, int zone,
                               bool &clearAlarms)
{
    const ZoneLayout &layout = Zones[zone];
    const unsigned char now = newRecord[layout.recordByte];
    setBit(row->outputState[ZoneOnByte], zone, now & ZoneOnBit);
    setBit(row->outputState[HighVoltageByte], zone, now & ZoneHighBit);
    const bool on = now & ZoneOnBit;
    if (on == bool(oldRecord[layout.recordByte] & ZoneOnBit))
        return;
    const Node *zoneElement = row->twin ? row->twin->child(zone) : nullptr;
    const QString zoneName = zoneElement ? zoneElement->data(0).toString() : QString::fromLatin1(layout.caption);
    emit writeAlarmLog(row->parent()->data(0).toString(), row->data(0).toString(),
                       zoneName + (on ? QStringLiteral(":On") : QStringLiteral(":Off")), QString());
    if (row->alarmLatched(layout.latchBit)) {
        logInfo(QString::fromLatin1(layout.clearLine));
        clearAlarms = true;
    }
}

void ControlUnitQX::applyRelayRules(Node *stateNodeOrRow)
{
    if (!m_dataValid)
        return;
    const QVector<RelayRequest> requests = IOCardRules::collectRelayRequests(stateNodeOrRow, reportedCounts());
    send(IOCardRules::applyRelayRequests(stateNode(), requests));
}

void ControlUnitQX::applyInputRules(Node *cardNode, const DeviceData &oldRecord, const DeviceData &newRecord)
{
    if (!m_dataValid)
        return;
    send(IOCardRules::applyInputRules(cardNode, oldRecord, newRecord, reverseLogic()));
}

void ControlUnitQX::send(const QVector<EnergizerFrame> &frames)
{
    for (const EnergizerFrame &frame : frames)
        send(frame);
}

void ControlUnitQX::send(const EnergizerFrame &frame)
{
    emit sendCmd(frame.address, frame.hvlv, frame.onoff, frame.clearAlrm);
}

CommandOutcome ControlUnitQX::command(Node *node, Velkor::CommandSend command, QVariant value)
{
    Node *state = stateNode();
    if (!node || !state || (node != state && node->parent() != state))
        return CommandOutcome::NoTarget;
    if (!m_dataValid)
        return m_link->isLinkUp() ? CommandOutcome::NotReady : CommandOutcome::LinkDown;
    const bool site = node == state;
    if (command == Velkor::ClrAlms) {
        if (site) {
            // One sweep per site at a time; the running one covers this request.
            if (m_clearTimer->isActive())
                return CommandOutcome::Busy;
            m_clearTimer->start(Intervals::current().clearAlarmPaceMs);
            m_clearIndex = -1;
            m_clearSweeps = 0;
            return CommandOutcome::Sent;
        }
        if (node->twin && node->twin->type == NodeType::Energizer)
            node->twin->clearAlarmLatches();
    }
    using EnergizerCommand::Target;
    const Target target = site ? Target::Site : node->address() <= LastEnergizer ? Target::Energizer : Target::IOCard;
    const std::optional<EnergizerFrame> frame =
        EnergizerCommand::apply(target, node->address(), command, value, node->outputState);
    if (!frame)
        return CommandOutcome::NotTaken;
    send(*frame);
    return m_link->isLinkUp() ? CommandOutcome::Sent : CommandOutcome::LinkDown;
}

void ControlUnitQX::globalClsAlrmCmd()
{
    ++m_clearIndex;
    if (m_clearIndex >= m_link->energizerCount()) {
        m_clearIndex = 0;
        ++m_clearSweeps;
    }
    const int sweeps = theConfiguration ? theConfiguration->clearCmdCount : DefaultClearSweeps;
    Node *site = siteNode();
    if (m_clearSweeps < sweeps && site) {
        if (Node *energizer = site->child(m_clearIndex); energizer && energizer->twin)
            command(energizer->twin, Velkor::ClrAlms, 0);
        site->clearAlarmLatches();
        m_clearTimer->start(Intervals::current().clearAlarmPaceMs);
        return;
    }
    m_clearIndex = -1;
    m_clearSweeps = 0;
}

// Every site's tick of one second shows the same time: it is converted to
// local time and written out once, not once per site.
const QString &ControlUnitQX::lastTryText()
{
    static qint64 shownSecond = -1;
    static QString text;
    const qint64 second = Clock::msecsSinceEpoch() / 1000;
    if (second != shownSecond) {
        shownSecond = second;
        text = QDateTime::fromMSecsSinceEpoch(second * 1000).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    }
    return text;
}

void ControlUnitQX::afterTimer()
{
    Node *state = stateNode();
    if (!state || !client())
        return;
    int ok = 0;
    int warning = 0;
    int critical = 0;
    const QString lastTry = lastTryText();
    // Every reported row's duration and last-try texts change each second: a view
    // is told of each run of neighbouring rows at once, naming only those columns,
    // which the panel's filter and the views' other cells need not look at. A row
    // whose look the map's second evaluation changed is announced whole.
    int runStart = -1;
    const auto refreshRun = [&](int end) {
        if (runStart >= 0 && stateModel)
            stateModel->refreshRows(state, runStart, end - 1, DurationColumn, LastTryColumn);
        runStart = -1;
    };
    const IOCardRules::ReportedCounts reported = reportedCounts();
    int i = 0;
    for (; i < state->childCount(); ++i) {
        Node *row = state->children.at(i);
        // The row's address is its place under the state node.
        if (!row->twin || !reported.covers(i + 1)) {
            refreshRun(i);
            continue;
        }
        const QVariant secondsBefore = row->data(AttemptsColumn);
        int seconds = secondsBefore.toInt();
        switch (row->status()) {
        case 0:
            ++ok;
            seconds = 0;
            break;
        case 1:
            ++warning;
            ++seconds;
            break;
        case 2:
            ++critical;
            ++seconds;
            break;
        default:
            break;
        }
        const qint64 sinceChange = row->updateTimer.isValid() ? row->updateTimer.elapsed() : 0;
        writeDuration(*row, sinceChange);
        // Most rows stay at 0: the count is written only when it is another.
        if (secondsBefore.userType() != QMetaType::Int || secondsBefore.toInt() != seconds)
            row->setData(AttemptsColumn, seconds);
        row->setData(LastTryColumn, lastTry);
        if (runStart < 0)
            runStart = i;
        // A row that shows what its evaluation would write keeps it through the
        // map's look; only another is compared before and after.
        if (isSettled(*row, i < LastEnergizer)) {
            emit tick(row->twin);
            continue;
        }
        const ShownParts shownBefore(*row);
        emit tick(row->twin);
        if (stateModel && !(ShownParts(*row) == shownBefore))
            stateModel->refreshRows(state, i, i);
    }
    refreshRun(i);
    if (m_site)
        m_site->setCounts(ok, critical, warning);
}

void ControlUnitQX::resetSite()
{
    // Commands wait for the next full sweep after a reconnect.
    m_dataValid = false;
    emit writeVoltageLog(host(), nullptr);
    Node *state = stateNode();
    if (!state)
        return;
    // One announcement for the site's rows, which the views hear of before
    // anything reacts to one of them: a loss costs them a site's work, not that of
    // its 63 rows.
    for (Node *row : qAsConst(state->children)) {
        if (row->twin)
            row->reset();
    }
    if (stateModel && state->childCount() > 0)
        stateModel->refreshRows(state, 0, state->childCount() - 1);
    for (int i = 0; i < state->childCount() && i < LastEnergizer; ++i) {
        if (state->children.at(i)->twin && isReported(i + 1))
            emit energHearbeat(state->children.at(i), true);
    }
}
