#pragma once

#include <QString>

class QHeaderView;

// A state panel's header layout (widths, order, hidden columns), kept in
// setting.ini under the panel's own key.
class PanelHeaderState
{
public:
    // False when the key holds no value; the header is then left as it is.
    static bool restore(QHeaderView &header, const QString &key);
    static void save(const QHeaderView &header, const QString &key);
};
