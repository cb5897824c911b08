#pragma once

#include "base/comms/ConStatus.h"

#include <QFrame>
#include <QHash>
#include <QPixmap>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The status-bar strip with one coloured icon per registered control unit. Each
// icon follows its unit's commStatus and names the site, its address, port and
// link state in its tool tip. The strip shows at most 18 icons and a ">>" mark
// when more units are registered.
class ConnectionStatus : public QFrame
{
    Q_OBJECT

public:
    explicit ConnectionStatus(QWidget *parent = nullptr);

    // Replaces the icons by one per unit of the registry; the main window calls it
    // whenever the set of units changes.
    void rebuild();

private slots:
    // Recolours the icon of the unit that sent the state.
    void connectionStatus(const ConStatus &value);

private:
    static constexpr int MaxIcons = 18;
    static constexpr int IconSize = 15;
    static constexpr int PlaceholderSize = 14;

    // The connection picture of a code at the given edge length, scaled once.
    const QPixmap &picture(int code, int size);

    QHBoxLayout *m_layout;
    QToolButton *m_btnShowStatus;
    QHash<int, QPixmap> m_pictures; // keyed by code and size
    QHash<const QObject *, QLabel *> m_icons; // each shown unit's icon
};
