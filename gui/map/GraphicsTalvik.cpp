/*
 * Draws a site's box from its EnergizerSite and carries both through XML and deletion. The
 * constructor builds the site on the item's own node, and each countsChanged signal repaints the
 * box with counts read afresh. Logos pass through a shared pixmap cache, then a scaled copy per
 * item that setLogo() invalidates. Reading has two stages: readXmlLeavingActions() fills the item
 * and its site, then resolveActions() places the alarm actions; readXml() runs both in that order.
 */
#include "gui/map/GraphicsTalvik.h"

#include "base/comms/EnergizerSite.h"
#include "base/model/Node.h"
#include "gui/map/MapItemHost.h"
#include "gui/map/MapItemType.h"

#include <QDomDocument>
#include <QPainter>
#include <QPixmapCache>

namespace {

bool isStationLogo(const QString &name)
{
    return name == QLatin1String("Talvik") || name == QLatin1String("Energizer") || name == QLatin1String("Velkor");
}

QString logoPath(const QString &name)
{
    return QStringLiteral(":/icons/logo%1.png").arg(name);
}

// One picture for every site that shows the logo, made from `decoded` when the
// cache lacks it (a 1,000-site workspace would otherwise decode it 1,000 times on
// the window's thread, and hold 1,000 copies).
QPixmap sharedLogo(const QString &name, const QImage &decoded)
{
    const QString key = logoPath(name);
    QPixmap pixmap;
    // On a hit `decoded` is ignored. On a miss it is stored for later callers too, so it must be
    // the picture of `name`.
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = decoded.isNull() ? QPixmap(key) : QPixmap::fromImage(decoded);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

// An unknown name falls back to the default logo in both members. decodeLogo() gives a null image
// for such a name, so sharedLogo() then loads the default's own resource if the cache lacks it.
GraphicsTalvik::GraphicsTalvik(const QString &shownLogo, const QImage &decodedLogo)
    : logo(sharedLogo(isStationLogo(shownLogo) ? shownLogo : QStringLiteral("Velkor"), decodedLogo))
    , logoName(isStationLogo(shownLogo) ? shownLogo : QStringLiteral("Velkor"))
{
    setGraphicsItem(this);
    setZValue(10);
    m_width = 250;
    m_height = 150;
    setItemKind(NodeType::Stage);
    setBackgroundColor(Qt::white);
    // As the site's QObject parent, the item deletes it and can be found again by of().
    m_site = new EnergizerSite(node(), this);
    node()->graphicsItem = this;
    setStateNode(m_site->stateNode());
    // The counts change every second while the site is live.
    connect(m_site, &EnergizerSite::countsChanged, this, [this] { update(); });
    setAlarmVisible(1);
    resizeBy(0, 0);
    setAcceptHoverEvents(true);
    setDesignMode(false);
}

GraphicsTalvik *GraphicsTalvik::of(const EnergizerSite *site)
{
    return site ? qobject_cast<GraphicsTalvik *>(site->parent()) : nullptr;
}

int GraphicsTalvik::type() const
{
    return MapItemType::Talvik;
}

QImage GraphicsTalvik::decodeLogo(const QString &name)
{
    // QImage, unlike QPixmap, can be loaded outside the GUI thread; sharedLogo() converts it
    // later.
    return isStationLogo(name) ? QImage(logoPath(name)) : QImage();
}

void GraphicsTalvik::setLogo(const QString &name, const QImage &decoded)
{
    // Even an unknown name is kept, so writeXml() writes back what was read. The previous picture
    // then stays and logoIndex() gives -1.
    logoName = name;
    if (isStationLogo(name)) {
        logo = sharedLogo(name, decoded);
        // The box is usually unchanged when the logo changes, so without this reset scaledLogo()
        // would go on returning the old picture.
        m_scaledFor = QSize();
    }
    update();
}

void GraphicsTalvik::setLogoByIndex(int index)
{
    // An index outside 0 to 2 yields a null string, which setLogo() handles as an unknown name.
    setLogo(logoNames.value(index));
}

void GraphicsTalvik::takeStateRowsOut()
{
    m_site->takeStateRowsOut();
}

void GraphicsTalvik::putStateRowsBack()
{
    m_site->putStateRowsBack();
}

void GraphicsTalvik::discardStateRows()
{
    m_site->discardStateRows();
    // The site's rows are gone after the call above, so the item must not keep pointing at its
    // state node.
    setStateNode(nullptr);
}

QDomElement GraphicsTalvik::writeXml(QDomDocument &doc) const
{
    QDomElement item = doc.createElement(QStringLiteral("Item"));
    item.setAttribute(QStringLiteral("itemType"), QStringLiteral("TalvikOrn"));
    item.setAttribute(QStringLiteral("logo"), logoName);
    writeCommonAttributes(item);
    item.setAttribute(QStringLiteral("width"), QString::number(m_width));
    item.setAttribute(QStringLiteral("height"), QString::number(m_height));
    m_site->writeXml(doc, item);
    return item;
}

void GraphicsTalvik::readXml(const QDomElement &element)
{
    readXmlLeavingActions(element);
    resolveActions();
}

void GraphicsTalvik::readXmlLeavingActions(const QDomElement &element)
{
    readCommonAttributes(element);
    setWidth(element.attribute(QStringLiteral("width")).toInt());
    setHeight(element.attribute(QStringLiteral("height")).toInt());
    setItemKind(NodeType::Stage);
    setLogo(element.attribute(QStringLiteral("logo")));
    m_site->readXmlLeavingActions(element);
}

// Alarm actions move within the element tree through the scene's tree callbacks
// when the scene has them.
int GraphicsTalvik::resolveActions(const std::function<Node *(const QString &uuidText)> &findElement)
{
    // The callback reports false when there is no host or the host announces nothing. childCount()
    // is read only after nodeRemoved() has run, so the row is the end of the sector as it stands
    // then.
    return m_site->resolveActions(findElement, [this](Node *action, Node *sector) {
        MapItemHost *s = host();
        return s && s->nodeRemoved(action) && s->nodeInserted(sector, sector->childCount(), action);
    });
}

const QPixmap &GraphicsTalvik::scaledLogo(QSize box)
{
    if (box != m_scaledFor) {
        // Recorded even when the result is null, so a missing logo is not tried again at every
        // repaint.
        m_scaledFor = box;
        const QSize size = logo.size().scaled(box, Qt::KeepAspectRatio);
        // Both tests are needed: the 0 by 0 size of a null logo scales to the full box, while a
        // box with a zero side gives an empty size.
        m_scaledLogo = logo.isNull() || size.isEmpty()
                           ? QPixmap()
                           : logo.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return m_scaledLogo;
}

void GraphicsTalvik::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const double L = m_left;
    const double R = m_right;
    const double B = m_bottom;
    const QBrush body(backgroundColor());
    painter->setBrush(body);
    painter->drawRoundedRect(QRectF(L + 3, L + 3, R - L, B - L), 10, 10, Qt::AbsoluteSize);

    const int w = int(R - L);
    const int h = int(B - L);
    // Integer division comes first: 250 by 150 gives 35 * 4 = 140 by 21 * 5 = 105. A side under 7
    // gives 0, and no logo is drawn.
    const QPixmap &picture = scaledLogo(QSize(w / 7 * 4, h / 7 * 5));
    if (!picture.isNull())
        painter->drawPixmap(QPoint(int(R / 2.5), int(L + 3)), picture);

    const double h7 = B / 7;
    const double w3 = (R - L) / 3;
    const double top = 6 * h7;
    const double x1 = L + 3;
    // This equals h7 + 3, which ends the row on the body's bottom edge, B + 3. With B = 150 the
    // row starts at 128.57, is 24.43 high and ends at 153.
    const double segmentHeight = 7 * h7 + 3 - 6 * h7;
    const QRectF segments[3] = {
        QRectF(x1, top, w3, segmentHeight),
        QRectF(x1 + w3, top, w3, segmentHeight),
        QRectF(QPointF(x1 + 2 * w3, top), QPointF(R + 3, B + 3)),
    };
    const QColor fills[3] = {QColor(131, 224, 94), QColor(QStringLiteral("red")), QColor(232, 183, 98)};
    // The order is OK, Critical, Warning; `fills` and `counts` must keep matching it.
    for (int i = 0; i < 3; ++i) {
        painter->setBrush(body);
        painter->drawRoundedRect(segments[i], 5, 5);
        painter->setBrush(fills[i]);
        painter->drawRoundedRect(segments[i], 5, 5);
    }

    // Kept so that the counts are drawn in the painter's own font, not the caption's.
    const QFont plain = painter->font();
    QFont caption = plain;
    caption.setWeight(75);
    caption.setPointSize(10);
    painter->setFont(caption);
    painter->drawText(QRectF(QPointF(L + 5, 5 * h7), QPointF(R + 3, 6 * h7)), Qt::AlignCenter,
                      node()->data(0).toString());
    painter->setFont(plain);
    const int counts[3] = {m_site->okCount(), m_site->criticalCount(), m_site->warningCount()};
    for (int i = 0; i < 3; ++i)
        painter->drawText(segments[i], Qt::AlignCenter, QString::number(counts[i]));
}

QString GraphicsTalvik::namePattern() const
{
    return QStringLiteral("Palisor Orvane%1");
}

void GraphicsTalvik::joinScene(MapItemHost &scene, bool)
{
    setDesignMode(scene.isDesignMode());
}
