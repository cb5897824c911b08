#include "gui/app/LoadProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

LoadProgress::LoadProgress(QWidget *parent, const QString &text, int steps)
{
    if (steps < LargeCount)
        return;
    m_dialog = std::make_unique<QProgressDialog>(text, QString(), 0, steps, parent);
    // Not modal to Qt: a modal one would take user input at every step.
    m_dialog->setWindowModality(Qt::NonModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->show();
    update();
}

LoadProgress::~LoadProgress() = default;

void LoadProgress::step()
{
    if (m_dialog && ++m_done % StepsPerUpdate == 0)
        update();
}

void LoadProgress::update()
{
    m_dialog->setValue(m_done);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
