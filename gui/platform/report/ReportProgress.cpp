/*
 * Shows progress in a dialog and gathers three ways of stopping into one answer: Cancel, a
 * rejected dialog, and a hide that comes from inside the program. After one of them show() leaves
 * the dialog untouched and returns false.
 */
#include "gui/platform/report/ReportProgress.h"

#include <QEvent>

#include <algorithm>

ReportProgress::ReportProgress(QWidget *over, const QString &title)
    : m_dialog(over)
{
    m_dialog.setObjectName(QStringLiteral("reportProgress"));
    m_dialog.setWindowTitle(title);
    m_dialog.setWindowModality(Qt::NonModal);
    // Reaching the maximum must not reset the dialog: a reset clears its cancelled state.
    m_dialog.setAutoReset(false);
    m_dialog.setAutoClose(false);
    m_dialog.setMinimumDuration(0);
    QObject::connect(&m_dialog, &QDialog::rejected, &m_dialog, [this] { m_rejected = true; });
    m_dialog.show();
    m_dialog.installEventFilter(&m_hideWatch);
}

ReportProgress::~ReportProgress()
{
    m_dialog.removeEventFilter(&m_hideWatch);
}

bool ReportProgress::HideWatch::eventFilter(QObject *, QEvent *event)
{
    // A minimised window is hidden by the system, which cancels nothing.
    if (event->type() == QEvent::Hide && !event->spontaneous())
        *m_hidden = true;
    return false;
}

bool ReportProgress::show(const QString &text, int done, int total)
{
    if (cancelled())
        return false;
    m_dialog.setLabelText(text);
    // A total of 0 would turn the bar into a busy indicator.
    m_dialog.setMaximum(std::max(total, 1));
    m_dialog.setValue(std::min(done, m_dialog.maximum()));
    return true;
}
