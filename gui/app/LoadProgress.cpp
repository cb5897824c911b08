#include "gui/app/LoadProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

LoadProgress::LoadProgress(QWidget *parent, const QString &text)
    : m_parent(parent)
    , m_text(text)
{
    m_sinceBreak.start();
}

void LoadProgress::expect(int steps)
{
    if (m_dialog || steps < LargeCount)
        return;
    m_dialog = std::make_unique<QProgressDialog>(m_text, QString(), 0, steps, m_parent);
    // Not modal to Qt: a modal one would take user input at every break.
    m_dialog->setWindowModality(Qt::NonModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->show();
    takeBreak();
}

LoadProgress::~LoadProgress() = default;

void LoadProgress::step()
{
    ++m_done;
    mayBreak();
}

void LoadProgress::mayBreak()
{
    if (m_sinceBreak.elapsed() >= BreakMs)
        takeBreak();
}

void LoadProgress::takeBreak()
{
    if (m_dialog)
        m_dialog->setValue(m_done);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The break's own work is not counted against the reading.
    m_sinceBreak.start();
}
