#include "DialogSteps.h"

#include <QDialog>
#include <QTimer>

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
        for (QDialog *nested : dialog.findChildren<QDialog *>()) {
            if (nested->isVisible())
                nested->reject();
        }
    });
}
