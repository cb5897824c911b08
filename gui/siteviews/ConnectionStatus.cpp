#include "gui/siteviews/ConnectionStatus.h"

#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmVisualizer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>

namespace {

// A label is a unit icon (or the overflow mark) exactly when it carries a "site".
const char kSite[] = "site";

void describeUnit(QLabel *icon, ControlUnitAbstract *unit)
{
    icon->setProperty("ip", unit->host());
    icon->setProperty("port", unit->port());
    icon->setProperty("name", unit->siteName());
}

} // namespace

ConnectionStatus::ConnectionStatus(QWidget *parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ConnectionStatus"));
    resize(369, 24);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    setWindowTitle(tr("Form"));

    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);

    auto *label = new QLabel(tr("Connections: "), this);
    label->setObjectName(QStringLiteral("label"));
    m_layout->addWidget(label);
    m_layout->addItem(new QSpacerItem(278, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    m_btnShowStatus = new QToolButton(this);
    m_btnShowStatus->setObjectName(QStringLiteral("btnShowStatus"));
    m_btnShowStatus->setIcon(QIcon(QStringLiteral(":/icons/connect.png")));
    m_btnShowStatus->setAutoRaise(true);
    m_btnShowStatus->setToolTip(tr("Show Connections Status"));
    m_btnShowStatus->setText(QStringLiteral("..."));
    m_layout->addWidget(m_btnShowStatus);
}

void ConnectionStatus::rebuild()
{
    const QList<QLabel *> labels = findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (QLabel *label : labels) {
        if (label->property(kSite).isValid())
            delete label;
    }
    m_icons.clear();
    if (!theDataCenter)
        return;

    const std::vector<ControlUnitAbstract *> &units = theDataCenter->units();
    for (size_t i = 0; i < units.size(); ++i) {
        const int position = int(i) + 1; // after "Connections: "
        if (position > MaxIcons) {
            auto *more = new QLabel(QStringLiteral(">>"), this);
            more->setProperty(kSite, QVariant::fromValue(QUuid()));
            m_layout->insertWidget(position, more);
            break;
        }
        ControlUnitAbstract *unit = units[i];
        connect(unit, &ControlUnitAbstract::commStatus, this, &ConnectionStatus::connectionStatus,
                Qt::UniqueConnection);
        auto *icon = new QLabel(this);
        icon->setPixmap(picture(8, PlaceholderSize));
        icon->setProperty(kSite, QVariant::fromValue(unit->siteUuid()));
        describeUnit(icon, unit);
        m_icons.insert(unit, icon);
        m_layout->insertWidget(position, icon);
        unit->requestConstatus();
    }
}

void ConnectionStatus::connectionStatus(const ConStatus &value)
{
    auto *unit = qobject_cast<ControlUnitAbstract *>(sender());
    QLabel *icon = m_icons.value(unit);
    if (!unit || !icon)
        return;
    // A link reports three states per read, mostly of one colour: a label given
    // a picture asks the whole window to lay itself out again, and the window
    // repaints whole. Once the icon has the size of a state's picture it keeps
    // it, so that a new colour repaints the icon alone.
    const QPixmap &shown = picture(value.code, IconSize);
    if (icon->pixmap(Qt::ReturnByValue).cacheKey() != shown.cacheKey()) {
        icon->setPixmap(shown);
        if (icon->minimumSize() != icon->maximumSize())
            icon->setFixedSize(icon->sizeHint());
    }
    // The tip names everything the icon's description holds: both are written
    // only when the tip says something new.
    const QString tip = QStringLiteral("%1 (%2 : %3) - %4")
                            .arg(unit->siteName(), unit->host(), QString::number(unit->port()), value.text);
    if (tip != icon->toolTip()) {
        describeUnit(icon, unit);
        icon->setToolTip(tip);
    }
}

const QPixmap &ConnectionStatus::picture(int code, int size)
{
    const int key = code * 100 + size;
    auto it = m_pictures.find(key);
    if (it == m_pictures.end())
        it = m_pictures.insert(key, AlarmVisualizer::statusPixmap(code).scaled(size, size, Qt::KeepAspectRatio,
                                                                                 Qt::SmoothTransformation));
    return *it;
}
