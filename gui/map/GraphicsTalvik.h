#pragma once

#include "gui/map/AbstractGraphics.h"
#include "gui/map/GraphicsHelperClass.h"

#include <QImage>
#include <QPixmap>
#include <QStringList>

#include <functional>

class EnergizerSite;
class Node;
class QDomDocument;
class QDomElement;

// An energizer-network controller site on the map: a rounded box with a logo, the
// site name and the counts of energizers in OK, Critical and Warning state.
//
// The item owns the site it shows (EnergizerSite, built on the item's own node):
// the site's two trees, its connection settings and its counts, which the site's
// control unit reaches without the map. The item writes and reads the whole site,
// its own look and the site's part, as one "TalvikOrn" element.
class GraphicsTalvik : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT

public:
    // With the station's logo `shownLogo`, decoded already into `decodedLogo` by a
    // reader off the window's thread (decodeLogo), or found among the logos every
    // site shares; the default logo when the name is none of the station's.
    explicit GraphicsTalvik(const QString &shownLogo = QStringLiteral("Velkor"), const QImage &decodedLogo = QImage());

    // The logo `name` decoded, on any thread; null when the station has none of that name.
    static QImage decodeLogo(const QString &name);

    // The item that shows the site, if a map item owns it.
    static GraphicsTalvik *of(const EnergizerSite *site);

    int type() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int logoIndex() const { return logoNames.indexOf(logoName); }
    // Every site showing one logo shares its picture: it is decoded once, from
    // `decoded` when given (decodeLogo).
    void setLogo(const QString &name, const QImage &decoded = QImage());
    void setLogoByIndex(int index);
    EnergizerSite *site() const { return m_site; }

    // While the site is deleted its state rows leave the energizer-state tree, and
    // come back when the deletion is undone (see EnergizerSite).
    void takeStateRowsOut();
    void putStateRowsBack();
    // For good: the state rows leave their tree and are deleted.
    void discardStateRows();

    QDomElement writeXml(QDomDocument &doc) const override;
    // Reads a "TalvikOrn" element into this fresh item, whose site node already
    // hangs in the element tree (alarm actions are looked up there).
    void readXml(const QDomElement &element) override;
    // Reads the element but leaves the alarm actions to resolveActions (see
    // EnergizerSite::readXmlLeavingActions).
    void readXmlLeavingActions(const QDomElement &element);
    // Places the actions read, each found through `findElement` (by default in the
    // element tree), moved through the scene's tree callbacks when it has them; how
    // many were dropped (EnergizerSite::resolveActions).
    int resolveActions(const std::function<Node *(const QString &uuidText)> &findElement = {});

    // A site is not copied: its trees and its unit are its own.
    QGraphicsItem *clone() const override { return nullptr; }
    // A site shows its devices' counts, never a blinking look of its own.
    bool showsBlinking() const override { return false; }
    QString namePattern() const override;
    // Only its selection is connected: a site does not blink.
    void joinScene(MapItemHost &scene, bool connect) override;
    void setItemSelected(bool on) override { AbstractGraphics::setItemSelected(on); }
    void aboutToBeDeleted(MapItemHost &) override { takeStateRowsOut(); }
    void deletionUndone() override { putStateRowsBack(); }
    void aboutToBeReleased(MapItemHost &) override { discardStateRows(); }

    const QStringList logoNames{QStringLiteral("Velkor"), QStringLiteral("Energizer"), QStringLiteral("Talvik")};
    QPixmap logo;
    QString logoName = QStringLiteral("Velkor");

protected:
    // A site stays enabled in run mode.
    void followDesignMode(bool) override {}

private:
    const QPixmap &scaledLogo(QSize box);

    EnergizerSite *m_site;

    // The logo scaled for the box it was last drawn in; painting happens every
    // second on a busy map, scaling only when the box or the logo changes.
    QPixmap m_scaledLogo;
    QSize m_scaledFor;
};
