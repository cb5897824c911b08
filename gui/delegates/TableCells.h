#pragma once

#include <functional>

class QWidget;

// Cell widgets for QTableWidget::setCellWidget: a centred control with no margins,
// so every table of the station lays out its check boxes and edit buttons alike.
// The controls report user clicks only; what a click means is the callback's job.

// A cell holding one QCheckBox, ticked when `checked`. `onClicked` (may be empty)
// receives the box's new state on every user click; setting the state from code does
// not call it. The connection lives as long as both the box and `parent`.
QWidget *createCheckBoxCell(bool checked, QWidget *parent, std::function<void(bool)> onClicked);

// A cell holding one auto-raise QToolButton with the edit picture. `onClicked` (may
// be empty) is called on every click.
QWidget *createEditButtonCell(QWidget *parent, std::function<void()> onClicked);
