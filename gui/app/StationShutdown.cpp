#include "gui/app/StationShutdown.h"

#include "base/logtables/PendingRows.h"

#include <QApplication>
#include <QProgressDialog>
#include <QStringList>
#include <QWidget>

#include <utility>

StationShutdown::StationShutdown(QWidget *window, const QVector<PendingRows *> &journals,
                                 std::function<void(int)> endLoop, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_endLoop(std::move(endLoop))
{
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
    delete m_notice;
}

void StationShutdown::begin(int exitCode)
{
    if (m_begun)
        return;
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
    endWhenNothingWaits();
    if (m_ended)
        return;
    if (m_noticeDelay.interval() > 0)
        m_noticeDelay.start();
    else
        showNotice();
}

QString StationShutdown::waitingFor() const
{
    QStringList rows;
    for (const QPointer<PendingRows> &journal : m_journals) {
        if (journal && journal->isReplaying())
            rows << journal->what();
    }
    if (rows.isEmpty())
        return QString();
    return tr("Closing: storing the %1 kept from an earlier run...").arg(rows.join(tr(", ")));
}

QWidget *StationShutdown::notice() const
{
    return m_notice;
}

void StationShutdown::endWhenNothingWaits()
{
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

void StationShutdown::showNotice()
{
    if (m_ended)
        return;
    // A busy indicator without a cancel button: the wait ends by itself, within a batch.
    m_notice = new QProgressDialog(waitingFor(), QString(), 0, 0);
    m_notice->setWindowTitle(QCoreApplication::applicationName());
    m_notice->setMinimumDuration(0);
    m_notice->setAutoClose(false);
    m_notice->setAutoReset(false);
    m_notice->show();
}
