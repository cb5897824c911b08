#pragma once

#include <QString>

namespace VelkorPalisor {
class Configuration;
}

// A save of the settings as a test needs it: asked and waited for until the writer
// thread has answered for it, so that the file can be read at once.
namespace SettingsSaves {

// Saves `configuration` and returns the answer for setting.ini: empty when written,
// else why it was not (also when no answer came within the wait's limit).
QString save(VelkorPalisor::Configuration &configuration);
// True when save() wrote.
bool saved(VelkorPalisor::Configuration &configuration);
// Waits for the writes asked so far (a save's, the removal of a password's older
// key) and returns the answer of the last, as save() does.
QString written(VelkorPalisor::Configuration &configuration);

} // namespace SettingsSaves
