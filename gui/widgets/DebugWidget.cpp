/*
 * Builds the panel from its generated form, which it owns and deletes.
 */
#include "gui/widgets/DebugWidget.h"

#include "ui_DebugWidget.h"

DebugWidget::DebugWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::DebugWidget)
{
    ui->setupUi(this);
}

DebugWidget::~DebugWidget()
{
    delete ui;
}
