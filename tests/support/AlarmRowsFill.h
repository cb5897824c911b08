#pragma once

#include <QString>

namespace AlarmRowsFill {
// Stores `rows` alarm rows of one day, made by the database itself in one
// transaction through the default connection: tens of megabytes in a second. The
// database's error, empty when they are stored.
QString storeOneDay(int rows);
} // namespace AlarmRowsFill
