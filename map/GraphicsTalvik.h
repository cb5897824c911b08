#pragma once

#include "map/AbstractGraphics.h"
#include "map/GraphicsHelperClass.h"

#include <QPixmap>
#include <QStringList>

class ControlUnitQX;
class QDomDocument;
class QDomElement;
class TreeModel;
struct MapElement;

// An energizer-network controller site on the map: a rounded box with a logo, the
// site name and the counts of energizers in OK, Critical and Warning state.
//
// Building the item builds the site's two trees: the site node (this item's own
// node) with 63 device elements, and a state node with their 63 twin state rows,
// energizers 1 to 32 and I/O cards 33 to 63, all disabled until the site is set up.
// The item keeps the site's connection settings for its control unit and writes
// and reads the whole site, mappings included, as one "TalvikOrn" element.
class GraphicsTalvik : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT

public:
    static constexpr int DeviceCount = 63;
    static constexpr int EnergizerCount = 32;

    GraphicsTalvik();

    int type() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int logoIndex() const { return logoNames.indexOf(logoName); }
    void setLogo(const QString &name);
    void setLogoByIndex(int index);
    // Column 10 ("Workspace") of the state node and of every state row.
    void setSiteCaption(const QString &text);
    // The item's address and the IP columns of its nodes; the unit's host is left
    // to the caller.
    void setIp(const QString &ip);
    // The sector and gate nodes of this site that hold `target` as an alarm action,
    // once per action (a sound alarm counts through each of its copies).
    QList<Node *> actionsReferringTo(Node *target) const;

    // The site's state rows leave the energizer-state tree while the site is deleted
    // (announced through its unit's state model) and come back as that tree's first
    // row when the deletion is undone.
    void takeStateRowsOut();
    void putStateRowsBack();
    // For good: the state rows leave their tree and are deleted.
    void discardStateRows();

    QDomElement writeXml(QDomDocument &doc) const override;
    // Reads a "TalvikOrn" element into this fresh item, whose site node already
    // hangs in the element tree (alarm actions are looked up there).
    void readXml(const QDomElement &element) override;

    // A site is not copied: its trees and its unit are its own.
    QGraphicsItem *clone() const override { return nullptr; }
    QString namePattern() const override;
    // Only its selection is connected: a site does not blink.
    void joinScene(GraphicsScene &scene, bool connect) override;
    void setItemSelected(bool on) override { AbstractGraphics::setItemSelected(on); }
    void aboutToBeDeleted(GraphicsScene &) override { takeStateRowsOut(); }
    void deletionUndone() override { putStateRowsBack(); }
    void aboutToBeReleased(GraphicsScene &) override { discardStateRows(); }

    const QStringList logoNames{QStringLiteral("Velkor"), QStringLiteral("Energizer"), QStringLiteral("Talvik")};
    ControlUnitQX *controlUnit = nullptr;
    QString ip = QStringLiteral("192.168.100.100");
    int port = 6178;
    bool alarmSensorMode = false;
    bool reverseLogic = false;
    QPixmap logo;
    QString logoName = QStringLiteral("Velkor");
    QString okCount = QStringLiteral("0");
    QString criticalCount = QStringLiteral("0");
    QString warningCount = QStringLiteral("0");

protected:
    // A site stays enabled in run mode.
    void followDesignMode(bool) override {}

private:
    void buildTrees();
    TreeModel *stateModel() const;
    void readDevice(Node *device, const QDomElement &element);
    void readSector(Node *sector, const QDomElement &element);
    Node *findAction(const QString &uuidText, int actionType) const;
    void adoptAction(Node *sector, Node *action);
    const QPixmap &scaledLogo(QSize box);

    // The logo scaled for the box it was last drawn in; painting happens every
    // second on a busy map, scaling only when the box or the logo changes.
    QPixmap m_scaledLogo;
    QSize m_scaledFor;
};
