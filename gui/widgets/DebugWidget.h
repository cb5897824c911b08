#pragma once

#include <QWidget>

namespace Ui {
class DebugWidget;
}

// An empty panel of the widget set for diagnostic pages: a "Clear" button above a
// page stack, beside a side column. It has no behaviour of its own; whoever uses it
// adds the pages and connects the button.
class DebugWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DebugWidget(QWidget *parent = nullptr);
    ~DebugWidget() override;

private:
    Ui::DebugWidget *ui;
};
