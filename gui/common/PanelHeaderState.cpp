/*
 * Keeps a header's layout in the settings file as the byte state Qt makes of it, so restore finds
 * only what save stored under the same key.
 */
#include "gui/common/PanelHeaderState.h"

#include "base/services/AppPaths.h"

#include <QHeaderView>
#include <QSettings>

namespace {
const QString settingsFileName = QStringLiteral("/setting.ini");
}

bool PanelHeaderState::restore(QHeaderView &header, const QString &key)
{
    QSettings settings(AppPaths::file(settingsFileName), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const QByteArray state = settings.value(key).toByteArray();
    // A key never saved reads as an empty array, and the header is left untouched.
    if (state.isEmpty())
        return false;
    // Bytes that are no header state leave the layout as it was.
    return header.restoreState(state);
}

void PanelHeaderState::save(const QHeaderView &header, const QString &key)
{
    QSettings settings(AppPaths::file(settingsFileName), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(key, header.saveState());
}
