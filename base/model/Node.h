#pragma once

#include "base/model/AlarmStateInfo.h"
#include "base/model/MapElement.h"
#include "base/sdk/DeviceData.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class QGraphicsItem;

// Stable type codes of the site tree; files and other parts of the station write
// and compare them as numbers.
namespace NodeType {
enum Code : int {
    Workspace = 0,      // a workspace (map tab); also the element tree's root
    Stage = 1,          // an energizer-controller site: element node and state root
    Label = 2,
    Line = 3,           // a fence line
    Button = 4,         // an action button
    ActionFrontEnd = 5,
    ActionBackEnd = 6,
    SoundAlarm = 7,
    DeviceState = 8,    // a device's row in a state tree
    Energizer = 10,
    IOCard = 11,
    Sector = 12,        // fence zone of an energizer ("Sector1", "Sector2")
    Gate = 13,          // gate input of an energizer
    Picture = 14,       // background picture
    TWSUnit = 15,
    TWSensor = 16,
    TWSector = 17,
    Triangle = 18,
    TWNCUnit = 19,
    TWNode = 20,
};
} // namespace NodeType

// Energizer detect types kept in Node::detectTypeCode.
namespace DetectType {
enum Code : int { Auto = 0, R4X = 1, R40 = 2 };
} // namespace DetectType

// One element of the site tree or one row of a state tree. Every device exists
// twice, as an element and as a state row, linked both ways through `twin`. A node
// owns its children; parent, twin, state nodes and map item are plain links.
//
// A state row also carries the device's last record and what the state evaluation
// derived from it (status text, colours, alarm latches, e-mail wish).
class Node
{
public:
    explicit Node(const QString &caption = QStringLiteral("No Data"), Node *parent = nullptr);
    // A node that holds no device record of its own (the taut-wire node
    // controller's thousands of rows): the given columns, column 0 the caption,
    // no record and no output bytes unless asked for. Shared column vectors stay
    // shared until a column is written.
    Node(int type, const QVector<QVariant> &columns, Node *parent, int outputBytes = 0);
    // A copy takes every value and link of the source but none of its children:
    // the children stay owned by the source alone.
    Node(const Node &other);
    Node &operator=(const Node &other);
    // Destroys the whole subtree. It leaves the parent's list alone: whoever
    // destroys a node that still has a parent takes it out first (removeChild).
    ~Node();

    Node *parent() const { return parentNode; }
    Node *child(int row) const;
    int childCount() const { return int(children.size()); }
    int columnCount() const { return int(columns.size()); }
    QVariant data(int column) const;
    // Index among the parent's children; -1 when the parent no longer lists this
    // node, 0 without parent.
    int row() const;
    // Among its parent's children: false without parent and after a model took the
    // node out of its rows (the parent link stays).
    bool isListed() const { return parentNode && row() >= 0; }
    // Device address within its site: row + 1; 0 without parent and for a site.
    int address() const;
    int status() const { return intColumn(1); }
    int zone1Status() const { return intColumn(2); }
    int zone2Status() const { return intColumn(4); }
    int detectType() const { return detectTypeCode; }
    bool alarmLatched(int bit) const;

    bool setData(int column, const QVariant &value);
    // For callers that know the column exists; a column outside the row is ignored.
    void setDataAt(int column, const QVariant &value);
    // These three act on the node and on its twin alike.
    void setEnabled(bool on);
    void setDetectType(int code);
    void clearAlarmLatches();
    void setAlarmLatch(int bit, bool on);

    bool removeChild(int row);
    void clearChildren();
    void setParent(Node *newParent);
    bool moveTo(Node *newParent, int row);
    // Rows still put off are made first: the copy holds every row the source has
    // or would make, since no maker could make them for the copy.
    Node *clone(Node *newParent);
    void sortChildren();
    void reset();
    bool isAncestorOf(const Node *node) const;

    // Rows made only when first wanted (a taut-wire node controller's thousands):
    // the node lists none until then, though views offer to expand it. The maker
    // runs at most once and lists the rows; a copy of the node has none put off.
    // Makers are kept for the GUI thread's nodes and used from that thread only.
    void deferRows(std::function<void()> make);
    bool rowsPending() const { return m_rowsPending; }
    // Makes the rows put off, if any. A reader that walks the children of a node
    // whose rows may be put off calls it first.
    void fetchRows();
    // Forgets the maker without running it (its owner made the rows itself).
    void cancelDeferredRows();
    // The same for this node and every node below it: the owner of the makers goes,
    // and the rows it put off, still listed in a tree, must not call it.
    void cancelDeferredRowsBelow();

    // Device state evaluation of a state row.
    QVariant energizerParam(int param);
    QVariant ioCardParam(int param) const;
    int updateEnergizerStatus();
    AlarmStateInfo zone1State();
    AlarmStateInfo zone2State();
    AlarmStateInfo gateState();
    int setStatusOk();
    // Whether evaluating the record again, overall status first and then zones and
    // gate as a record does, would leave the row as it is: the row holds what the
    // last evaluations gave, and nothing they read has changed since.
    bool holdsItsEvaluation();
    // The levels of that evaluation (overall, zone 1, zone 2, gate), when the row
    // holds it and evaluating zones and gate first, as the map does, would leave
    // the row as it is too; false otherwise, with nothing written.
    bool heldLevels(int levels[4]);

    // Laid out by use, without padding: a large installation holds some hundred
    // thousand nodes, most of them taut-wire sensor rows, so every byte counts; and
    // every record and every tick of thousands of devices visits their rows and
    // elements, nodes far apart in memory. What those visits read lies on the
    // first 64 bytes, the rest of a state row's hot members on the next 64.
    int type = NodeType::Workspace;
    int detectTypeCode = DetectType::Auto;
    // Bit 0 latches a critical overall status, bit 1 a critical zone 1, bit 2 a
    // critical zone 2; taut-wire rows use one bit per channel.
    quint32 alarmLatches = 0;
    bool enabled = true;
    bool hasData = false;
    bool sendEmail = false;

private:
    bool m_rowsPending = false; // here, where it costs no padding

public:
    Node *twin = nullptr;
    Node *parentNode = nullptr;
    QVector<Node *> children;
    QVector<QVariant> columns;
    QGraphicsItem *graphicsItem = nullptr;

private:
    struct EvaluationMemo;
    // A state row's last evaluations, kept with everything they read: a controller
    // repeats its records every second and the map asks again each second, and an
    // evaluation whose inputs are all as they were gives what it gave. Made for an
    // energizer row at its first evaluation; never copied.
    std::unique_ptr<EvaluationMemo> m_memo;

public:
    DeviceData deviceData;          // the device's last record, 32 bytes
    QElapsedTimer updateTimer;      // since the last stored record
    QColor cardColor;
    QString statusText;
    QColor statusColor;
    QString caption;                // always the text of column 0
    std::vector<unsigned char> outputState; // eight output-state bytes
    QColor zone1Color;
    QColor zone2Color;
    QColor gateColor;
    QVector<MapElement> inputMap;   // I/O card: entries keyed by energizer address
    QVector<MapElement> relayMap;   // energizer or site: entries keyed by I/O-card address
    QVector<Node *> stateNodes;     // state rows of an element (taut-wire sensor channels)

private:
    int intColumn(int column) const;
    void copyValuesFrom(const Node &other);
    void paintLinkFailure();
    AlarmStateInfo zoneState(int zone);
    AlarmStateInfo evaluateZone(int zone);
    int evaluateStatus();
    EvaluationMemo &memo();
    bool sensorModeRead();
    QString captionRead(int row);
    void normaliseR40Bit();
    const Node *twinChild(int row) const;
    QString twinChildCaption(int row, const QString &fallback) const;
};

// Child order of the site tree: higher type codes first, the taut-wire units
// (15 and 19) ranking with the workspaces at the end.
bool nodeTypeLess(const Node *a, const Node *b);

// Output bits of a state row's output-state bytes: 0 or 1, or an invalid value for
// a parameter that has no output bit.
QVariant energizerOutputParam(const std::vector<unsigned char> &outputs, int param);
QVariant ioCardOutputParam(const std::vector<unsigned char> &outputs, int param);

Q_DECLARE_METATYPE(Node)
Q_DECLARE_METATYPE(Node *)
