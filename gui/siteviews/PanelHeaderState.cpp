#include "gui/siteviews/PanelHeaderState.h"

#include "base/settings/Configuration.h"

#include <QHeaderView>
#include <QSettings>

bool PanelHeaderState::restore(QHeaderView &header, const QString &key)
{
    const QByteArray state = VelkorPalisor::Configuration::openSettings()->value(key).toByteArray();
    if (state.isEmpty())
        return false;
    // Bytes that are no header state leave the layout as it was.
    return header.restoreState(state);
}

void PanelHeaderState::save(const QHeaderView &header, const QString &key)
{
    VelkorPalisor::Configuration::openSettings()->setValue(key, header.saveState());
}
