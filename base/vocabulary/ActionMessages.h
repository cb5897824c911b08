#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Several audit entries stored together: (subject, message) pairs, as a dialog
// hands them to the user-action log in one go.
using ActionMsgList = QList<QPair<QString, QString>>;
