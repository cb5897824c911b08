#pragma once

#include <QString>

// A problem the station recovers from (a malformed file, an unreachable service): it
// goes to the Qt warning output and, when the text log exists, into the log as a
// SystemError entry of `source`. Any thread may report. Never pass a secret.
void reportWarning(const QString &source, const QString &message);
