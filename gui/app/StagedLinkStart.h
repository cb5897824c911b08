#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <vector>

class ControlUnitAbstract;
class DataCenter;

// Starts the links of the units an open has read a few at a time, a batch per turn
// of the event loop: two thousand links started at once would answer (refused,
// greeted, timed out) all at once, and an alarm posted meanwhile would wait behind
// every answer. A unit removed before its turn is passed by.
class StagedLinkStart : public QObject
{
    Q_OBJECT

public:
    static constexpr int LinksPerTurn = 25;
    static constexpr int TurnMs = 5;

    explicit StagedLinkStart(DataCenter *dataCenter, QObject *parent = nullptr);

    // The links of `units` start from the event loop's next turn on, in their order;
    // any still waiting from before go.
    void start(const std::vector<ControlUnitAbstract *> &units);
    // No link starts until resume(); those waiting keep their place.
    void hold();
    void resume();
    // Those waiting never start (their units are going).
    void drop();
    bool isPending() const { return m_next < m_units.size(); }

private:
    void startBatch();

    DataCenter *m_dataCenter;
    QVector<QPointer<ControlUnitAbstract>> m_units;
    int m_next = 0;
    QTimer m_turn;
};
