#pragma once

#include <Qt>

class QWidget;

// Gives a top-level window new flags on the native window it has. Unlike
// QWidget::setWindowFlags, it neither hides a shown window nor maps it anew: the
// window keeps its place in the window manager's stacking, the dialogs it owns and
// its laid-out docks.
void setFlagsInPlace(QWidget *window, Qt::WindowFlags flags);
