#pragma once

#include "gui/alerting/AlarmSound.h"
#include "gui/alerting/AlertMail.h"
#include "gui/alerting/VisualAlarm.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

class AlarmSoundPlayer;
class CommonDlg;
class DataCenter;
class GraphicsCircle;
class GraphicsScene;
class Node;
class PropertySet;
class QSortFilterProxyModel;
class QTabWidget;
class QTreeView;

// Turns the control units' reports into what the operator sees and hears: each
// handled record (a heartbeat) reaches the alarm-confirm pop-up, the alert e-mail, the
// map's action buttons and the property panels showing the device; each second (a
// tick) every device hands its level to the map's lines, labels, sectors and sounds.
//
// The per-second work that concerns all devices at once is done once per tick, not
// once per device: every touched taut-wire sector is recoloured in one pass queued
// behind the tick's device reports. That pass finds the sectors and the panel's
// sensor of the node controllers that ticked from the map's side, as their rows are
// thousands and the sensors in sectors few; each workspace keeps the list of its
// sectors, so the pass walks no other map item. The state panels are never filtered
// again by a tick: a unit announces the rows it changes, and a panel's filter
// follows changed rows by itself, whatever the number of rows it shows.
//
// Nothing is kept between calls but that pass's list; the states live in the nodes,
// the colours in the map items, the sound in the one player.
class LiveStatusDisplay : public QObject
{
    Q_OBJECT

public:
    // What the display works with; owned elsewhere, alive as long as the display.
    struct Parts
    {
        QTabWidget *tabs = nullptr;             // the workspaces; each tab a view of a GraphicsScene
        QTreeView *treeView = nullptr;          // the element tree
        QSortFilterProxyModel *elementProxy = nullptr;
        const QList<PropertySet *> *propertySets = nullptr;
        CommonDlg *alarmPopup = nullptr;
        DataCenter *dataCenter = nullptr;
        QObject *mailOwner = nullptr;           // owns the alert mail queue and its thread
    };

    LiveStatusDisplay(const Parts &parts, std::unique_ptr<AlarmSoundPlayer> player, QObject *parent = nullptr);
    ~LiveStatusDisplay() override;

    AlarmSound &alarmSound() { return m_sound; }
    VisualAlarm &visualAlarm() { return m_visual; }
    GraphicsScene *currentScene() const;

public slots:
    // An energizer's or I/O card's record was handled (or its site reset); a changed
    // status reaches the map at once.
    void energHearbeat(Node *stateNode, bool statusChanged);
    // Once a second per energizer or I/O card of an energizer-controller site.
    void energTick(Node *elementNode);
    // A taut-wire sensor row changed.
    void sensorHearbeat(Node *sensorNode);
    // A node-controller sensor row changed; with the unit's state root, the unit reset.
    void twnsHeartbeat(Node *sensorNode);
    // Once a second per taut-wire sensor row.
    void twsTick(Node *sensorNode);
    // Once a second per node controller, with its state root: its ticked rows are
    // its enabled sensor rows of enabled nodes.
    void twnTick(Node *unitRoot);
    // The sending unit's link was lost or never came up (`reason`): one pop-up
    // line for the site, whatever its kind (its rows, reset by the unit, sound and
    // show the failure on their ticks).
    void linkLost(const QString &reason);

private slots:
    void finishTick();

private:
    // The device's level on its zones', gate's and own map items and sounds.
    void showDeviceOnMap(Node *elementNode);
    Node *currentElement() const;
    void showSensorState(Node *element, Node *row, int column) const;
    void recolourSectorOf(Node *element);
    // Lists the sector `element` sits in for the pass; false when it has none to
    // recolour or is listed already.
    bool listSectorOf(Node *element);
    // The node-controller sensor row `element` shows and its channel, when the
    // row ticked in this pass.
    bool tickedNodeSensor(const Node *element, Node *&row, int &channel) const;
    // The sectors and the panel's sensor of the node controllers that ticked.
    void showTickedNodeSensors();
    void scheduleFinish();
    GraphicsScene *sceneOfTab(int tab) const;

    Parts m_parts;
    AlarmSound m_sound;
    VisualAlarm m_visual;
    AlertMail m_mail;
    // The pass behind the current tick's reports.
    bool m_finishPending = false;
    QList<QPointer<GraphicsCircle>> m_sectors;
    QSet<const GraphicsCircle *> m_sectorsListed;
    // The node controllers' state roots that ticked in the pass. Compared with the
    // parents of live rows, never followed: a unit removed before the pass leaves
    // an address no live row's parent has, or, taken again by a new unit's root, one
    // whose sectors are recoloured to the state they hold, which is harmless.
    QSet<const Node *> m_tickedUnits;
};
