/*
 * Implements the nodes of the site tree: child ownership, columns, state shared with a twin, and
 * the evaluation of a device record into texts, levels and colours. A node owns its children,
 * whose order gives row and address; children put off with deferRows() are made by fetchRows().
 * Evaluations first pass through memo(), which compares their inputs with the previous ones and
 * forgets every result on a difference. The status, zone and gate methods then reuse a result or
 * work it out again, and a reused one also restores the colours and alarm latches that the
 * evaluation left on the node.
 */
#include "base/model/Node.h"

#include "base/model/AlarmStatus.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/EnergizerStatusWords.h"
#include "base/model/Utilities.h"
#include "base/sdk/EnergizerDecoder.h"
#include "base/sdk/IOCardDecoder.h"
#include "base/vocabulary/Velkor.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <array>

namespace {
// The record length a node built from a caption starts with, and the longest record the memo can
// hold for comparison.
constexpr int recordSize = 32;
constexpr int outputSize = 8;

// The makers of rows put off, by node: a handful of nodes hold one, so every
// other node pays a flag and no pointer. Nodes live in the GUI thread, and the
// table has no lock: any other thread is a fault.
QHash<const Node *, std::function<void()>> &rowMakers()
{
    static QHash<const Node *, std::function<void()>> makers;
    // Checked only in builds with Qt's assertions on, and only once the application object exists.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "Node", "rows put off are made and forgotten on the GUI thread only");
    return makers;
}

bool isOn(Node &node, int param)
{
    return node.energizerParam(param).toBool();
}

// A row reset by a lost link (its record cleared) keeps its failure until the
// controller reports again; a row that never had data, or whose first record is
// being taken, reads as off.
int statusWithoutData(Node &node, const AlarmVisualizer::EnergizerLooks &looks)
{
    if (node.status() == AlarmStatus::Failure && !AlarmVisualizer::recordHasData(node.deviceData)) {
        node.statusColor = looks.alarmColor(Velkor::ECommsFail);
        return AlarmStatus::Failure;
    }
    node.statusColor = QColor(85, 255, 255);
    return AlarmStatus::Off;
}

} // namespace

// The inputs of a state row's evaluations and what each found under them. Any
// input read that is no longer what it was forgets every result.
struct Node::EvaluationMemo
{
    bool made = false;
    // The record kept here, not behind a pointer of its own: compared on every
    // question, it is read with the rest of the memo.
    std::array<unsigned char, recordSize> record{};
    // -1 before the first use and -2 for a record too long to keep; neither can equal a real
    // length.
    int recordBytes = -1;
    quint64 looks = 0; // the alarm looks in force
    int status = 0;    // the status column the overall evaluation starts from
    // The latches before the evaluation, which may itself add one. If they were 0 and the status
    // sets bit 0, the node holds 1 and the next memo() finds a difference, so everything is worked
    // out once more. That round starts from 1, adds nothing, and its results can be reused.
    quint32 latches = 0;
    int detectType = 0;
    bool hasData = false;
    // Read by an evaluation only in some states: compared only once read.
    bool sensorModeAsked = false;
    bool sensorMode = false;
    quint8 captionsRead = 0;
    QString captions[3];

    bool statusValid = false;
    int statusLevel = 0;
    QString statusText;
    QColor statusColor;
    bool sendEmail = false;
    bool commsFail = false; // the failure also coloured the zones and the gate
    quint32 statusLatches = 0; // the alarm latches the evaluation set
    bool zoneValid[2] = {false, false};
    AlarmStateInfo zones[2];
    quint32 zoneLatches[2] = {0, 0};
    bool gateValid = false;
    AlarmStateInfo gate;
};

Node::Node(const QString &caption, Node *parent)
    : parentNode(parent)
    , columns{QVariant(caption)}
    , deviceData(recordSize, 0)
    , caption(caption)
    , outputState(outputSize, 0)
{
    if (parentNode)
        parentNode->children.append(this);
    // With the caption as the only column, this writes no level; it clears the data and paints the
    // link failure.
    reset();
}

Node::Node(int type, const QVector<QVariant> &columns, Node *parent, int outputBytes)
    : type(type)
    , parentNode(parent)
    , columns(columns)
    , caption(columns.value(0).toString())
    , outputState(std::size_t(std::max(outputBytes, 0)), 0)
{
    if (parentNode)
        parentNode->children.append(this);
    // The columns are the caller's to set: only what a reset gives besides them.
    paintLinkFailure();
}

Node::Node(const Node &other)
{
    // The copy takes over the parent link but is not entered in the parent's children, so row()
    // gives -1 for it and the parent will not destroy it.
    copyValuesFrom(other);
}

Node &Node::operator=(const Node &other)
{
    if (this != &other) {
        // The old children are destroyed before the values are read, so the source must not lie
        // below this node.
        qDeleteAll(children);
        children.clear();
        copyValuesFrom(other);
    }
    return *this;
}

// Every member but the children: a copy that listed the source's children would
// destroy them a second time.
void Node::copyValuesFrom(const Node &other)
{
    // The results belong to the values about to be replaced.
    m_memo.reset();
    updateTimer = other.updateTimer;
    deviceData = other.deviceData;
    outputState = other.outputState;
    statusText = other.statusText;
    inputMap = other.inputMap;
    relayMap = other.relayMap;
    caption = other.caption;
    parentNode = other.parentNode;
    type = other.type;
    columns = other.columns;
    twin = other.twin;
    stateNodes = other.stateNodes;
    enabled = other.enabled;
    graphicsItem = other.graphicsItem;
    hasData = other.hasData;
    statusColor = other.statusColor;
    zone1Color = other.zone1Color;
    zone2Color = other.zone2Color;
    gateColor = other.gateColor;
    cardColor = other.cardColor;
    sendEmail = other.sendEmail;
    detectTypeCode = other.detectTypeCode;
    alarmLatches = other.alarmLatches;
}

// Destroys the whole subtree but does not take the node out of its parent's list; whoever deletes
// it does that first, as removeChild() does.
Node::~Node()
{
    // The table is keyed by address, so an entry left behind would keep its maker under the
    // address of a dead node.
    cancelDeferredRows();
    qDeleteAll(children);
}

void Node::deferRows(std::function<void()> make)
{
    // A second call before the rows are fetched replaces the first maker.
    rowMakers().insert(this, std::move(make));
    m_rowsPending = true;
}

void Node::fetchRows()
{
    if (!m_rowsPending)
        return;
    // Flag and table entry are cleared before the maker runs, so a fetchRows() from within it
    // returns at once and a new deferRows() is not lost.
    m_rowsPending = false;
    const std::function<void()> make = rowMakers().take(this);
    if (make)
        make();
}

void Node::cancelDeferredRows()
{
    if (!m_rowsPending)
        return;
    m_rowsPending = false;
    rowMakers().remove(this);
}

void Node::cancelDeferredRowsBelow()
{
    cancelDeferredRows();
    for (Node *child : qAsConst(children))
        child->cancelDeferredRowsBelow();
}

Node *Node::child(int row) const
{
    return row >= 0 && row < children.size() ? children.at(row) : nullptr;
}

QVariant Node::data(int column) const
{
    return column >= 0 && column < columns.size() ? columns.at(column) : QVariant();
}

int Node::row() const
{
    // 0 for a node without a parent, and -1 for one whose parent no longer lists it. The search is
    // linear in the number of siblings.
    return parentNode ? parentNode->children.indexOf(const_cast<Node *>(this)) : 0;
}

int Node::address() const
{
    // Addresses count from 1, so 0 means none: the root, a Stage, or a node its parent does not
    // list (row -1).
    if (!parentNode || type == NodeType::Stage)
        return 0;
    return row() + 1;
}

int Node::intColumn(int column) const
{
    // A column past the end and a value that is no number both read as 0; the column must not be
    // negative.
    if (column >= columns.size())
        return 0;
    bool ok = false;
    const int value = columns.at(column).toInt(&ok);
    return ok ? value : 0;
}

bool Node::alarmLatched(int bit) const
{
    // Bit numbers wrap at 32, as in setAlarmLatch(): 33 tests bit 1. The wrap keeps the shift
    // within the width of the type.
    return alarmLatches & (quint32(1) << (unsigned(bit) % 32));
}

bool Node::setData(int column, const QVariant &value)
{
    if (column < 0 || column >= columns.size())
        return false;
    setDataAt(column, value);
    return true;
}

void Node::setDataAt(int column, const QVariant &value)
{
    if (column < 0 || column >= columns.size())
        return;
    columns[column] = value;
    // Column 0 and the caption hold the same text, so a write to the one must update the other.
    if (column == 0)
        caption = value.toString();
}

void Node::setEnabled(bool on)
{
    enabled = on;
    // The twin's member is written directly: through the setter, two nodes that are each other's
    // twin would call each other without end.
    if (twin)
        twin->enabled = on;
}

void Node::setDetectType(int code)
{
    detectTypeCode = code;
    if (twin)
        twin->detectTypeCode = code;
}

void Node::clearAlarmLatches()
{
    // Clearing reaches the twin as well, while setAlarmLatch() changes this node alone.
    alarmLatches = 0;
    if (twin)
        twin->alarmLatches = 0;
}

void Node::setAlarmLatch(int bit, bool on)
{
    const quint32 mask = quint32(1) << (unsigned(bit) % 32);
    if (on)
        alarmLatches |= mask;
    else
        alarmLatches &= ~mask;
}

bool Node::removeChild(int row)
{
    if (row < 0 || row >= children.size())
        return false;
    delete children.takeAt(row);
    return true;
}

void Node::clearChildren()
{
    while (!children.isEmpty()) {
        Node *first = children.first();
        // A first child with children of its own is emptied and stays in the list; the next round
        // finds it childless and deletes it. Nodes thus go from the leaves up, each taken out of
        // its list before it is destroyed.
        if (first->childCount() > 0) {
            first->clearChildren();
        } else {
            children.removeFirst();
            delete first;
        }
    }
}

bool Node::isAncestorOf(const Node *node) const
{
    // Starts at the parent, so a node is not its own ancestor, and null has none.
    for (const Node *n = node ? node->parentNode : nullptr; n; n = n->parentNode) {
        if (n == this)
            return true;
    }
    return false;
}

void Node::setParent(Node *newParent)
{
    // A node under its own subtree would own itself.
    if (newParent == parentNode || newParent == this || isAncestorOf(newParent))
        return;
    if (parentNode)
        parentNode->children.removeOne(this);
    // Null is accepted and leaves the node detached, without an owner.
    parentNode = newParent;
    if (parentNode)
        parentNode->children.append(this);
}

bool Node::moveTo(Node *newParent, int row)
{
    if (newParent == parentNode) {
        if (!parentNode)
            return false;
        QVector<Node *> &siblings = parentNode->children;
        const int current = siblings.indexOf(this);
        if (current < 0) {
            // The parent link outlived the row (the node was detached from its
            // parent's list): put the node back in at the row.
            siblings.insert(std::clamp(row, 0, int(siblings.size())), this);
            return true;
        }
        // Within the same parent the last valid row is size - 1: among four siblings row 9 becomes
        // 3 and row -1 becomes 0. False tells the caller that nothing moved.
        const int target = std::clamp(row, 0, int(siblings.size()) - 1);
        if (current == target)
            return false;
        siblings.move(current, target);
        return true;
    }
    // Unlike setParent(), this cannot detach a node: a null parent is refused.
    if (!newParent || newParent == this || isAncestorOf(newParent))
        return false;
    if (parentNode)
        parentNode->children.removeOne(this);
    parentNode = newParent;
    QVector<Node *> &siblings = newParent->children;
    // Under a new parent -1 means the end; other rows are clamped, so -5 inserts at the front.
    if (row == -1)
        siblings.append(this);
    else
        siblings.insert(std::clamp(row, 0, int(siblings.size())), this);
    return true;
}

Node *Node::clone(Node *newParent)
{
    // Rows still put off would otherwise be missing from the copy.
    fetchRows();
    Node *copy = new Node(caption, newParent);
    copy->columns = columns;
    copy->type = type;
    copy->enabled = enabled;
    // The shorter length counts. The copy has 32 record bytes and 8 output bytes, so five source
    // outputs leave its last three at 0. Mappings, twin, latches and colours are not taken over;
    // the copy keeps the link-failure colours of its constructor.
    std::copy_n(deviceData.begin(), std::min(deviceData.size(), copy->deviceData.size()), copy->deviceData.begin());
    std::copy_n(outputState.begin(), std::min(outputState.size(), copy->outputState.size()), copy->outputState.begin());
    for (Node *child : qAsConst(children))
        child->clone(copy);
    return copy;
}

void Node::sortChildren()
{
    // std::sort is not stable: children of equal rank may change their order among themselves, and
    // with it their addresses.
    std::sort(children.begin(), children.end(), nodeTypeLess);
}

void Node::reset()
{
    hasData = false;
    // Shorter rows lack some of these columns. The level is stored as an int, the type
    // holdsItsEvaluation() demands of a column.
    for (int column : {1, 2, 4, 6}) {
        if (column < columns.size())
            columns[column] = int(AlarmStatus::Failure);
    }
    paintLinkFailure();
    // Zeroed but not shortened, so recordHasData() turns false, by which statusWithoutData() knows
    // a lost link.
    std::fill(deviceData.begin(), deviceData.end(), 0);
    std::fill(outputState.begin(), outputState.end(), 0);
}

// A device whose link is lost shows the link failure's condition: a fault
// colour, never one that reads as normal.
void Node::paintLinkFailure()
{
    const QColor failure = AlarmVisualizer::alarmColor(Velkor::ECommsFail);
    statusColor = failure;
    zone1Color = failure;
    zone2Color = failure;
    gateColor = failure;
    cardColor = failure;
}

static int typeRank(const Node *node)
{
    // The two units share rank 0, so they compare equal to each other and come after any type with
    // a positive value.
    return node->type == NodeType::TWSUnit || node->type == NodeType::TWNCUnit ? 0 : node->type;
}

bool nodeTypeLess(const Node *a, const Node *b)
{
    // Arguments are swapped for descending order. Equal ranks give false both ways, as std::sort
    // requires.
    return typeRank(b) < typeRank(a);
}

// ---- Device state evaluation of a state row ----

namespace {

int outputBit(const std::vector<unsigned char> &outputs, std::size_t byte, int bit)
{
    // A byte the outputs do not reach reads as 0, the same as a cleared bit.
    return byte < outputs.size() ? (outputs[byte] >> bit) & 1 : 0;
}

} // namespace

QVariant energizerOutputParam(const std::vector<unsigned char> &outputs, int param)
{
    switch (param) {
    // With a value of 2 in byte 3, zone 1 reads 0 and zone 2 reads 1. Parameters without an output
    // bit give an invalid QVariant, which differs from 0.
    case Velkor::ZoneHiLo_1: return outputBit(outputs, 3, 0);
    case Velkor::ZoneHiLo_2: return outputBit(outputs, 3, 1);
    case Velkor::FenceOnOff_1: return outputBit(outputs, 4, 0);
    case Velkor::FenceOnOff_2: return outputBit(outputs, 4, 1);
    default: return QVariant();
    }
}

QVariant ioCardOutputParam(const std::vector<unsigned char> &outputs, int param)
{
    if (param < Velkor::Relay1 || param > Velkor::Relay8)
        return QVariant();
    // Relays 1 to 8 are bits 0 to 7 of byte 3: a value of 5 there means relays 1 and 3 are on.
    return outputBit(outputs, 3, param - Velkor::Relay1);
}

QVariant Node::energizerParam(int param)
{
    // The read can therefore change the record, which is why this method is not const, unlike
    // ioCardParam().
    normaliseR40Bit();
    return paramValueToVariant(getEnergizerParam(deviceData, Velkor::EnergParam(param), RecordLayout::Station));
}

QVariant Node::ioCardParam(int param) const
{
    return paramValueToVariant(getIOCardParam(deviceData, Velkor::IOCardParam(param), RecordLayout::Station));
}

const Node *Node::twinChild(int row) const
{
    return twin ? twin->child(row) : nullptr;
}

// The zone and gate captions come from the energizer element's children; a row
// without them (no twin yet) uses the captions every energizer starts with.
QString Node::twinChildCaption(int row, const QString &fallback) const
{
    const Node *element = twinChild(row);
    return element ? element->data(0).toString() : fallback;
}

namespace {
QString captionFallback(int row)
{
    switch (row) {
    case 0: return QStringLiteral("Sector1");
    case 1: return QStringLiteral("Sector2");
    default: return QStringLiteral("Gate");
    }
}
} // namespace

// Brings the stored inputs up to date and drops the results if any differed, so a valid flag still
// set afterwards can be trusted for this call. Each evaluation must start here and set its own
// flag when done.
Node::EvaluationMemo &Node::memo()
{
    if (!m_memo)
        m_memo = std::make_unique<EvaluationMemo>();
    EvaluationMemo &m = *m_memo;
    const quint64 looks = AlarmVisualizer::EnergizerLooks::inForce().generation();
    const int statusNow = status();
    // The length is tested before the bytes: recordBytes matches only lengths up to 32, which
    // keeps the comparison inside m.record.
    bool same = m.made && m.looks == looks && m.status == statusNow && m.latches == alarmLatches
                && m.detectType == detectTypeCode && m.hasData == hasData && m.recordBytes == int(deviceData.size())
                && std::equal(deviceData.begin(), deviceData.end(), m.record.begin());
    // Asked only if an earlier evaluation depended on the answer, which spares the question for
    // rows it cannot affect. The captions below are treated alike.
    if (same && m.sensorModeAsked)
        same = AlarmVisualizer::alarmSensorMode(this) == m.sensorMode;
    for (int row = 0; same && row < 3; ++row) {
        if (m.captionsRead & (1u << row))
            same = twinChildCaption(row, captionFallback(row)) == m.captions[row];
    }
    if (same)
        return m;
    m.made = true;
    // A record of another length than a device's is never taken as the same.
    m.recordBytes = deviceData.size() <= m.record.size() ? int(deviceData.size()) : -2;
    std::copy_n(deviceData.begin(), std::min(deviceData.size(), m.record.size()), m.record.begin());
    m.looks = looks;
    m.status = statusNow;
    m.latches = alarmLatches;
    m.detectType = detectTypeCode;
    m.hasData = hasData;
    m.sensorModeAsked = false;
    m.captionsRead = 0;
    // One difference drops all four results, since they share the stored inputs.
    m.statusValid = m.gateValid = m.zoneValid[0] = m.zoneValid[1] = false;
    return m;
}

bool Node::sensorModeRead()
{
    const bool on = AlarmVisualizer::alarmSensorMode(this);
    if (m_memo) {
        // Noting the answer makes it an input of the memo: a later change of mode then forgets the
        // results.
        m_memo->sensorModeAsked = true;
        m_memo->sensorMode = on;
    }
    return on;
}

QString Node::captionRead(int row)
{
    QString caption = twinChildCaption(row, captionFallback(row));
    if (m_memo) {
        // One bit per row, 0 and 1 for the zones and 2 for the gate, marks the captions a result
        // depends on, so that renaming one forgets the text.
        m_memo->captionsRead |= quint8(1u << row);
        m_memo->captions[row] = caption;
    }
    return caption;
}

// The controller does not say whether the energizer is an R40; the detect type
// set on the station does, and the decoder reads it from this bit, which is set
// before every read of a parameter.
void Node::normaliseR40Bit()
{
    constexpr unsigned char isR40Bit = 0x02;
    if (deviceData.size() > 3) {
        if (detectTypeCode == DetectType::R40)
            deviceData[3] |= isR40Bit;
        else
            deviceData[3] &= ~isR40Bit;
    }
}

int Node::updateEnergizerStatus()
{
    EvaluationMemo &m = memo();
    if (m.statusValid) {
        // Reading parameters leaves the R40 bit set to match the detect type, and a reused result
        // must leave the record alike. Without data the evaluation reads no parameter, so the
        // record stays untouched.
        if (m.hasData)
            normaliseR40Bit();
        statusText = m.statusText;
        statusColor = m.statusColor;
        sendEmail = m.sendEmail;
        if (m.commsFail)
            zone1Color = zone2Color = gateColor = m.statusColor;
        // Latches cleared since are latched again, as the evaluation would.
        alarmLatches |= m.statusLatches;
        return m.statusLevel;
    }
    m.commsFail = false;
    const quint32 latchesBefore = alarmLatches;
    const int level = evaluateStatus();
    // Only the bits this evaluation added are kept, so reusing the result does not bring back
    // latches that came from elsewhere.
    m.statusLatches = alarmLatches & ~latchesBefore;
    m.statusLevel = level;
    m.statusText = statusText;
    m.statusColor = statusColor;
    m.sendEmail = sendEmail;
    m.statusValid = true;
    return level;
}

int Node::evaluateStatus()
{
    const AlarmVisualizer::EnergizerLooks &looks = AlarmVisualizer::EnergizerLooks::inForce();
    statusText.clear();
    statusColor = looks.alarmColor(Velkor::StateIsOK);
    sendEmail = false;
    if (!hasData)
        return statusWithoutData(*this, looks);
    // The level gathered below still starts at OK, so this colour lasts only until a parameter
    // raises the level.
    if (status() == AlarmStatus::Failure) {
        sendEmail = looks.sendsEmail(Velkor::MainsFail);
        statusColor = looks.alarmColor(Velkor::MainsFail);
    }

    // The parameters are read in this order: the first of the highest level gives
    // the colour.
    EnergizerStatusWords words(looks, sendEmail, statusColor);
    words.addSupplyWords(*this);
    const bool commsFail = isOn(*this, Velkor::ECommsFail);
    // Measured against the supply words just read: with Panic at Critical (2) and this at Failure
    // (3) the evaluation ends here, the text stays empty and the other parameters go unread. With
    // Panic at Tamper (4) it goes on and merely adds the word below.
    if (commsFail && words.outranks(Velkor::ECommsFail)) {
        // Without communication the rest of the record means nothing.
        words.wantEmail(Velkor::ECommsFail);
        statusColor = zone1Color = zone2Color = gateColor = looks.alarmColor(Velkor::ECommsFail);
        // Remembered because a reused result must repaint zones and gate too. The memo exists
        // here, as updateEnergizerStatus() fetched it before calling.
        m_memo->commsFail = true;
        return AlarmStatus::Failure;
    }
    if (commsFail)
        words.add(Velkor::ECommsFail, QStringLiteral("CommsFail"), EnergizerStatusWords::General);
    if (isOn(*this, Velkor::SyncLoss))
        words.add(Velkor::SyncLoss, QStringLiteral("SyncLoss"), EnergizerStatusWords::General);
    const bool tamper = isOn(*this, Velkor::TmprSw);
    if (tamper)
        words.add(Velkor::TmprSw, QStringLiteral("Tamper"), EnergizerStatusWords::General);
    words.addFenceAlarmWords(*this);
    if (isOn(*this, Velkor::GateAlarm))
        words.add(Velkor::GateAlarm, captionRead(2) + QLatin1String(":GateAlarm"), EnergizerStatusWords::General);
    // The history adds no word and no wish for e-mail, and it leaves the status colour alone; it
    // can raise the level and colour the gate.
    if (isOn(*this, Velkor::GateAlarmHsty) && words.raiseLevel(Velkor::GateAlarmHsty))
        gateColor = looks.alarmColor(Velkor::GateAlarmHsty);
    const bool zone1On = isOn(*this, Velkor::FenceOnOff_1);
    const bool zone2On = isOn(*this, Velkor::FenceOnOff_2);
    words.addZoneSettingWords(*this, zone1On, zone2On);
    words.writeText(statusText, [this](int zone) { return captionRead(zone); });

    if (zone1On || zone2On) {
        // Exactly Critical sets latch 0; the higher levels Failure and Tamper do not. In
        // alarm-sensor mode the latch is set as well, but the colour stays as gathered.
        if (words.level() == AlarmStatus::Critical) {
            setAlarmLatch(0, true);
            if (!sensorModeRead())
                statusColor = looks.alarmColor(Velkor::FenceAlarm_1);
        }
        return words.level();
    }
    // With both zones off, a tamper gives level Tamper whatever level its condition is configured
    // with.
    if (tamper) {
        sendEmail = sendEmail || looks.sendsEmail(Velkor::TmprSw);
        statusColor = looks.alarmColor(Velkor::TmprSw);
        return AlarmStatus::Tamper;
    }
    // With both zones off, the level is that of the off condition of zone 1 and not the highest
    // one gathered; text and colour stay as gathered.
    return looks.alarmStatus(Velkor::FenceOnOff_1);
}

AlarmStateInfo Node::zone1State()
{
    return zoneState(1);
}

AlarmStateInfo Node::zone2State()
{
    return zoneState(2);
}

AlarmStateInfo Node::zoneState(int zone)
{
    EvaluationMemo &m = memo();
    // Any number other than 1 is treated as zone 2.
    const int index = zone == 1 ? 0 : 1;
    if (m.zoneValid[index]) {
        normaliseR40Bit();
        (index == 0 ? zone1Color : zone2Color) = m.zones[index].color;
        // A latch cleared since the evaluation is set again, because the alarm behind it still
        // stands in the record.
        alarmLatches |= m.zoneLatches[index];
        return m.zones[index];
    }
    const quint32 latchesBefore = alarmLatches;
    const AlarmStateInfo result = evaluateZone(zone);
    m.zoneLatches[index] = alarmLatches & ~latchesBefore;
    m.zones[index] = result;
    m.zoneValid[index] = true;
    return result;
}

AlarmStateInfo Node::evaluateZone(int zone)
{
    const bool first = zone == 1;
    const int onOff = first ? Velkor::FenceOnOff_1 : Velkor::FenceOnOff_2;
    const int alarm = first ? Velkor::FenceAlarm_1 : Velkor::FenceAlarm_2;
    const int check = first ? Velkor::FenceChk_1 : Velkor::FenceChk_2;
    const int hiLo = first ? Velkor::ZoneHiLo_1 : Velkor::ZoneHiLo_2;
    const int alarmHistory = first ? Velkor::FenceAlarmHsty_1 : Velkor::FenceAlarmHsty_2;
    // Bits 1 and 2 belong to the zones; bit 0 is the latch of the overall status.
    const int latchBit = zone;

    const AlarmVisualizer::EnergizerLooks &looks = AlarmVisualizer::EnergizerLooks::inForce();
    AlarmStateInfo result;
    result.color = looks.alarmColor(Velkor::StateIsOK);
    auto raise = [&](int param) {
        // Strictly higher, so at equal levels the parameter raised first keeps the colour: alarm
        // before check before low voltage setting.
        if (looks.alarmStatus(param) > result.level) {
            result.level = looks.alarmStatus(param);
            result.color = looks.alarmColor(param);
        }
    };

    if (energizerParam(onOff).toBool()) {
        if (energizerParam(alarm).toBool())
            raise(alarm);
        if (energizerParam(check).toBool())
            raise(check);
        if (energizerParam(hiLo).toInt() == 1)
            raise(hiLo);
        // A past alarm changes the colour but not the level, and does so even if a higher level
        // has set another colour.
        if (energizerParam(alarmHistory).toBool())
            result.color = looks.alarmColor(alarm);
        if (result.level == AlarmStatus::Critical) {
            setAlarmLatch(latchBit, true);
            if (!sensorModeRead())
                result.color = looks.alarmColor(alarm);
        }
    } else {
        result.color = looks.alarmColor(onOff);
        // A zone switched off after an alarm stays red until its latch is cleared, except in
        // alarm-sensor mode. Its level is Off either way.
        if (alarmLatched(latchBit) && !sensorModeRead())
            result.color = QColor(Qt::red);
        result.level = AlarmStatus::Off;
    }
    (first ? zone1Color : zone2Color) = result.color;
    return result;
}

AlarmStateInfo Node::gateState()
{
    EvaluationMemo &m = memo();
    if (!m.gateValid) {
        // Works straight on the record and sets no latch, so colour and result are all there is to
        // restore on reuse.
        m.gate = AlarmVisualizer::gateState(deviceData, RecordLayout::Station);
        m.gateValid = true;
    }
    gateColor = m.gate.color;
    return m.gate;
}

// True when evaluating again would leave the node exactly as it is, with columns, texts, colours,
// latches and record bit already in place. Calling memo() first means that a changed input clears
// the flags and gives false.
bool Node::holdsItsEvaluation()
{
    if (!m_memo)
        return false;
    const EvaluationMemo &m = memo();
    if (!m.statusValid || !m.zoneValid[0] || !m.zoneValid[1] || !m.gateValid)
        return false;
    // A latch cleared since would be set again by the evaluation, so its absence counts as a
    // change.
    const quint32 latched = m.statusLatches | m.zoneLatches[0] | m.zoneLatches[1];
    if ((alarmLatches & latched) != latched)
        return false;
    constexpr unsigned char isR40Bit = 0x02;
    // The bit must already stand as normaliseR40Bit() would leave it.
    if (deviceData.size() > 3 && bool(deviceData[3] & isR40Bit) != (detectTypeCode == DetectType::R40))
        return false;
    const auto holds = [this](int column, int value) {
        if (column >= columns.size())
            return false;
        // The type counts as well as the value: a column holding the text "2" does not hold level
        // 2.
        const QVariant &held = columns.at(column);
        return held.userType() == QMetaType::Int && held.toInt() == value;
    };
    return holds(1, m.statusLevel) && holds(2, m.zones[0].level) && holds(4, m.zones[1].level)
           && statusText == m.statusText && statusColor == m.statusColor && sendEmail == m.sendEmail
           && zone1Color == m.zones[0].color && zone2Color == m.zones[1].color && gateColor == m.gate.color;
}

bool Node::heldLevels(int levels[4])
{
    // A failed link colours zones and gate after them: the order then counts.
    if (!holdsItsEvaluation() || m_memo->commsFail)
        return false;
    // Order: overall status, zone 1, zone 2, gate. On false the array is left untouched.
    levels[0] = m_memo->statusLevel;
    levels[1] = m_memo->zones[0].level;
    levels[2] = m_memo->zones[1].level;
    levels[3] = m_memo->gate.level;
    return true;
}

int Node::setStatusOk()
{
    // Sets the text and the card colour; the level is returned for the caller to store.
    statusText = QStringLiteral("OK");
    // Every record of every device asks: the looks in force answer without a
    // search of the conditions.
    cardColor = AlarmVisualizer::EnergizerLooks::inForce().alarmColor(Velkor::StateIsOK);
    return AlarmStatus::OK;
}
