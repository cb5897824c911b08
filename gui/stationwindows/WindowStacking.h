#pragma once

#include <QObject>
#include <QVector>

class QSocketNotifier;
struct xcb_connection_t;

// The window manager's stacking of the client windows on the X server, bottom first,
// as it publishes it on the root window (_NET_CLIENT_LIST_STACKING), and a signal
// whenever it changes: a raise by the window manager itself (a click on a title bar,
// a maximise) changes it, where the station's own windows hear nothing. It reads
// through a connection of its own, so that Qt's connection keeps its events. On
// another platform, or under a window manager that publishes no stacking, it never
// signals and knows no stacking.
class WindowStacking : public QObject
{
    Q_OBJECT

public:
    explicit WindowStacking(QObject *parent = nullptr);
    ~WindowStacking() override;

    // Bottom first; empty where the stacking is not known.
    QVector<quintptr> stacking() const;

signals:
    void restacked();

private:
    void readEvents();

    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_stackingAtom = 0;
    QSocketNotifier *m_notifier = nullptr;
};
