#pragma once

#include <QString>
#include <QStringList>

// A database file looked at from outside the station, on a connection of its own.
namespace DatabaseCheck {
// "ok" when the file at `path` is a sound database, else what is wrong; `sources`,
// when given, receives the alarm rows' sources in key order.
QString quickCheck(const QString &path, QStringList *sources = nullptr);
} // namespace DatabaseCheck
