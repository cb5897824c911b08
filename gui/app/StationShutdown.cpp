/*
 * Ends the station in steps: begin() hides the windows, asks the journals to stop replaying and
 * has the database file looked at, and endWhenNothingWaits() calls the end-of-loop function once
 * no replay and no database copy is left. The signals connected in the constructor repeat that
 * test when a wait may be over, so the event loop keeps running meanwhile. The text from
 * waitingFor() is both the notice's label and the test itself: empty means the station may end.
 */
#include "gui/app/StationShutdown.h"

#include "base/database/DatabaseFileWatch.h"
#include "base/logtables/PendingRows.h"

#include <QApplication>
#include <QProgressDialog>
#include <QStringList>
#include <QWidget>

#include <utility>

StationShutdown::StationShutdown(QWidget *window, const QVector<PendingRows *> &journals,
                                 std::function<void(int)> endLoop, DatabaseFileWatch *database, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_database(database)
    , m_endLoop(std::move(endLoop))
{
    if (database) {
        connect(database, &DatabaseFileWatch::rescueProgress, this, &StationShutdown::copyProgressed);
        connect(database, &DatabaseFileWatch::changed, this, &StationShutdown::endWhenNothingWaits);
    }
    for (PendingRows *journal : journals) {
        m_journals << journal;
        connect(journal, &PendingRows::replayStopped, this, &StationShutdown::endWhenNothingWaits);
    }
    m_noticeDelay.setSingleShot(true);
    m_noticeDelay.setInterval(300);
    connect(&m_noticeDelay, &QTimer::timeout, this, &StationShutdown::showNotice);
}

StationShutdown::~StationShutdown()
{
    // The notice is made without a parent, so no other object deletes it.
    delete m_notice;
}

void StationShutdown::begin(int exitCode)
{
    if (m_begun)
        return;
    // Set before the stop requests below, because endWhenNothingWaits() ignores every signal until
    // this flag is up.
    m_begun = true;
    m_exitCode = exitCode;
    // The station's windows go at once, the pop-up and open panels with the main one;
    // what is left to do needs none of them.
    m_window->hide();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            widget->hide();
    }
    for (const QPointer<PendingRows> &journal : qAsConst(m_journals)) {
        if (journal)
            journal->requestReplayStop();
    }
    // A database deleted since the last look is copied before the station ends.
    if (m_database)
        m_database->check();
    // With nothing under way no signal need ever come, so the test is run once directly; a quick
    // exit ends here.
    endWhenNothingWaits();
    if (m_ended)
        return;
    if (m_noticeDelay.interval() > 0)
        m_noticeDelay.start();
    else
        showNotice();
}

QStringList StationShutdown::replaying() const
{
    QStringList rows;
    for (const QPointer<PendingRows> &journal : m_journals) {
        if (journal && journal->isReplaying())
            rows << journal->what();
    }
    return rows;
}

QString StationShutdown::waitingFor() const
{
    const QStringList rows = replaying();
    QStringList waits;
    if (!rows.isEmpty())
        waits << tr("Closing: storing the %1 kept from an earlier run...").arg(rows.join(tr(", ")));
    if (m_database && m_database->isRescuing()) {
        // Widened to 64 bits because pages times 100 can overflow an int: 30,000,000 pages already
        // give 3,000,000,000. 50 of 200 pages show 25%, and a total not yet known shows 0%.
        const int percent = m_copyTotal > 0 ? int(qint64(m_copied) * 100 / m_copyTotal) : 0;
        waits << tr("Closing: copying the deleted database to %1 (%2%)...").arg(m_database->copyPath()).arg(percent);
    }
    return waits.join(QLatin1Char('\n'));
}

QWidget *StationShutdown::notice() const
{
    return m_notice;
}

void StationShutdown::endWhenNothingWaits()
{
    // The signals are connected from construction on and must not end a station nobody has closed;
    // m_ended keeps a late one from ending the loop twice.
    if (!m_begun || m_ended)
        return;
    const QString waiting = waitingFor();
    if (!waiting.isEmpty()) {
        if (m_notice)
            m_notice->setLabelText(waiting);
        return;
    }
    m_ended = true;
    m_noticeDelay.stop();
    if (m_notice)
        m_notice->hide();
    m_endLoop(m_exitCode);
}

void StationShutdown::copyProgressed(int copied, int total)
{
    // Kept even while no notice exists, so that one shown later opens with the current percentage.
    m_copied = copied;
    m_copyTotal = total;
    if (!m_notice)
        return;
    m_notice->setLabelText(waitingFor());
    // The copy alone has a measure; a replay beside it shows the busy indicator.
    const bool measured = replaying().isEmpty();
    m_notice->setRange(0, measured ? total : 0);
    m_notice->setValue(measured ? copied : 0);
}

void StationShutdown::showNotice()
{
    if (m_ended)
        return;
    // A busy indicator without a cancel button: the wait ends by itself, within a batch.
    m_notice = new QProgressDialog(waitingFor(), QString(), 0, 0);
    m_notice->setWindowTitle(QCoreApplication::applicationName());
    m_notice->setMinimumDuration(0);
    // Otherwise the dialog would reset and hide itself when the copy reaches its last page, even
    // with a replay still to wait for.
    m_notice->setAutoClose(false);
    m_notice->setAutoReset(false);
    m_notice->show();
}
