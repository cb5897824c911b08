/*
 * Drives modal dialogs from inside their own loop. A step is queued as a zero timer, which fires
 * only once an event loop runs, so it has to be queued before the call that blocks. The dialog is
 * the timer's context, so a dialog destroyed first drops its step. For a dialog that does not
 * exist yet, an application event filter waits for its show event and then queues the step in the
 * same way.
 */
#include "DialogSteps.h"

#include "WaitLimits.h"
#include "gui/platform/report/ReportPreviewDialog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

// Waits for the first show of a dialog of one class, then queues the step for its
// loop and goes.
class ShowWatcher : public QObject
{
public:
    ShowWatcher(const char *className, std::function<void(QDialog &)> step)
        : QObject(qApp)
        , m_className(className)
        , m_step(std::move(step))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog || !dialog->inherits(m_className))
            return false;
        // Goes before the step runs, so a further dialog opened by the step is not caught as well.
        qApp->removeEventFilter(this);
        // The show event comes before the dialog's loop, so the step is put off until then. The
        // pointer is guarded because the step itself may delete the dialog.
        QTimer::singleShot(0, dialog, [dialog = QPointer<QDialog>(dialog), step = std::move(m_step)] {
            if (!dialog)
                return;
            step(*dialog);
            if (dialog && dialog->isVisible())
                dialog->reject();
        });
        // Not a plain delete, since this object's own handler is still running.
        deleteLater();
        return false;
    }

private:
    // Only the pointer is kept, so the name must stay valid until the dialog shows, as a string
    // literal does.
    const char *m_className;
    std::function<void(QDialog &)> m_step;
};

} // namespace

void DialogSteps::whileOpen(QDialog &dialog, std::function<void()> step)
{
    QTimer::singleShot(0, &dialog, [&dialog, step = std::move(step)] {
        step();
        if (dialog.isVisible())
            dialog.reject();
    });
}

void DialogSteps::whenNestedOpens(QDialog &dialog, std::function<void()> step)
{
    QTimer::singleShot(0, &dialog, [&dialog, step = std::move(step)] {
        step();
        // The search is recursive, so a dialog nested in a nested one is closed too.
        for (QDialog *nested : dialog.findChildren<QDialog *>()) {
            if (nested->isVisible())
                nested->reject();
        }
    });
}

void DialogSteps::whenShown(const char *className, std::function<void(QDialog &)> step)
{
    new ShowWatcher(className, std::move(step));
}

bool DialogSteps::runPreviewAction(QDialog &preview, const char *name)
{
    auto *action = preview.findChild<QAction *>(QLatin1String(name));
    if (!action)
        return false;
    QPointer<ReportPreviewDialog> shown = qobject_cast<ReportPreviewDialog *>(&preview);
    action->trigger();
    // A preview destroyed during the wait, or one that is no ReportPreviewDialog, counts as
    // finished.
    return QTest::qWaitFor([&shown] { return !shown || !shown->isWorking(); }, WaitLimit::printMs);
}
