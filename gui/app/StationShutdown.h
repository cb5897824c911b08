#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

class DatabaseFileWatch;
class PendingRows;
class QProgressDialog;
class QWidget;

// How the station ends once the operator has chosen Exit. Its windows leave the
// screen at once. The event loop ends as soon as no log journal is storing rows of
// an earlier run any more: each such replay is asked to stop within its batch under
// way, which leaves no row behind (those not stored yet stay in the journal for the
// next start), and no copy of a database deleted under the station is under way:
// Exit lets that copy end whole, with its progress shown, the window's thread
// answering meanwhile (a database deleted just before Exit is found then, and its
// copy begun). A wait longer than a moment is said in a small window that names
// what the station waits for; a quick exit shows nothing.
class StationShutdown : public QObject
{
    Q_OBJECT

public:
    // `endLoop` ends the event loop with the exit code it is given; `database` watches
    // the station's database file, when there is one.
    StationShutdown(QWidget *window, const QVector<PendingRows *> &journals, std::function<void(int)> endLoop,
                    DatabaseFileWatch *database = nullptr, QObject *parent = nullptr);
    ~StationShutdown() override;

    // How long a wait goes unsaid (300 ms by default; 0 says it at once).
    void setNoticeDelay(int ms) { m_noticeDelay.setInterval(ms); }
    // Takes the windows off the screen and ends the loop with `exitCode` once
    // nothing waits. A second call while waiting changes nothing.
    void begin(int exitCode);
    // The text the notice shows (or would show): what the station still waits for;
    // empty when it waits for nothing.
    QString waitingFor() const;
    // The notice while it is shown, else null.
    QWidget *notice() const;

private:
    // The rows of an earlier run still being stored, by what they are.
    QStringList replaying() const;
    void endWhenNothingWaits();
    void showNotice();
    void copyProgressed(int copied, int total);

    QWidget *m_window;
    QVector<QPointer<PendingRows>> m_journals;
    QPointer<DatabaseFileWatch> m_database;
    // The copy of a lost database: pages copied, of how many.
    int m_copied = 0;
    int m_copyTotal = 0;
    std::function<void(int)> m_endLoop;
    QTimer m_noticeDelay;
    QProgressDialog *m_notice = nullptr;
    int m_exitCode = 0;
    bool m_begun = false;
    bool m_ended = false;
};
