#include "gui/app/LoadProgress.h"

#include "gui/app/InputRefusal.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>

LoadProgress::LoadProgress(QWidget *parent, const QString &text)
    : m_parent(parent)
    , m_text(text)
{
    if (m_parent) {
        m_refusal = std::make_unique<InputRefusal>(m_parent);
        // The refused click shows why it went unanswered.
        QObject::connect(m_refusal.get(), &InputRefusal::refused, [this] {
            showDialog();
            m_dialog->raise();
            QApplication::beep();
        });
    }
    m_sinceBreak.start();
}

LoadProgress::~LoadProgress() = default;

void LoadProgress::expect(int steps)
{
    m_steps = steps;
    if (m_dialog) {
        m_dialog->setMaximum(steps);
    } else if (steps >= LargeCount) {
        showDialog();
        takeBreak();
    }
}

void LoadProgress::showDialog()
{
    if (m_dialog)
        return;
    const QString text =
        m_parent ? m_text + QLatin1Char('\n') + QCoreApplication::translate("LoadProgress", "The window takes no input until it is done.")
                 : m_text;
    // Steps not known yet show as a busy bar.
    m_dialog = std::make_unique<QProgressDialog>(text, QString(), 0, m_steps, m_parent);
    // Not modal to Qt: the input refused is the main window's alone, and a modal
    // dialog would hold the alarm dialogs too.
    m_dialog->setWindowModality(Qt::NonModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(m_done);
    m_dialog->show();
}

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
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The break's own work is not counted against the reading.
    m_sinceBreak.start();
}

void LoadProgress::waitFor(const QFuture<void> &job)
{
    bool finished = false;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, [&finished] { finished = true; });
    QTimer showing;
    showing.setSingleShot(true);
    QObject::connect(&showing, &QTimer::timeout, [this] { showDialog(); });
    showing.start(ShowAfterMs);
    watcher.setFuture(job);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_sinceBreak.start();
}
