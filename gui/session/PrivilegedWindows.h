#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QDialog;

// The privileged windows the station has open (user administration, settings, the
// set-up dialogs, the schedule, the action manager, the audit log with its Clear),
// each under the name the lock's audit line gives it. The window's owner keeps the one list and hands it to whoever
// opens such a window, so that locking the screen closes them all: nobody at a
// locked station finds one left open.
class PrivilegedWindows : public QObject
{
    Q_OBJECT

public:
    explicit PrivilegedWindows(QObject *parent = nullptr);

    // Lists `window` for as long as it lives, once however often it is shown; before
    // it runs.
    void add(QDialog *window, const QString &name);
    // The names of the listed windows still open, the latest last.
    QStringList openNames() const;
    // Closes every listed window as its Cancel would, the dialogs open over it
    // first, so that nothing it had not applied is applied; the latest opened goes
    // first. The names of the windows closed, in the order they were opened.
    QStringList closeAll();

private:
    struct Entry
    {
        QPointer<QDialog> window;
        QString name;
    };
    // Forgets the windows that are gone.
    void prune();

    QList<Entry> m_windows;
};
