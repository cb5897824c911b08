#include "gui/delegates/TableCells.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>
#include <QWidget>

namespace {

QWidget *centreInCell(QWidget *cell, QWidget *control)
{
    auto *layout = new QHBoxLayout(cell);
    layout->addWidget(control);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(0, 0, 0, 0);
    return cell;
}

} // namespace

QWidget *createCheckBoxCell(bool checked, QWidget *parent, std::function<void(bool)> onClicked)
{
    auto *cell = new QWidget(parent);
    auto *box = new QCheckBox(cell);
    box->setChecked(checked);
    if (onClicked) {
        // The owner of the table is the context: once it is gone, a click on a cell
        // that was moved elsewhere must not reach the owner's callback. Without a
        // parent the box itself is the context.
        QObject *context = parent ? static_cast<QObject *>(parent) : box;
        QObject::connect(box, &QCheckBox::clicked, context, std::move(onClicked));
    }
    return centreInCell(cell, box);
}

QWidget *createEditButtonCell(QWidget *parent, std::function<void()> onClicked)
{
    auto *cell = new QWidget(parent);
    auto *button = new QToolButton(cell);
    button->setAutoRaise(true);
    button->setIcon(QIcon(QStringLiteral(":/icons/blobEdit.png")));
    if (onClicked)
        QObject::connect(button, &QToolButton::clicked, button, [callback = std::move(onClicked)] { callback(); });
    return centreInCell(cell, button);
}
