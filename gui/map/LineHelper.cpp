/*
 * Gives fence lines their shared behaviour on joining a scene and on mode changes, with special
 * care for the lightning mark.
 */
#include "gui/map/LineHelper.h"

#include "gui/map/MapItemHost.h"

#include <QGraphicsItem>

QString LineHelper::namePattern() const
{
    return QStringLiteral("fence%1");
}

void LineHelper::joinScene(MapItemHost &scene, bool connect)
{
    setDesignMode(scene.isDesignMode());
    if (QGraphicsItem *mark = icon()) {
        // Qt filters events only between items of one scene, so the line must already be in it.
        mark->installSceneEventFilter(graphicsItem());
        mark->setZValue(1000);
    }
    if (connect)
        follow(scene);
}

void LineHelper::followDesignMode(bool on)
{
    GraphicsHelperClass::followDesignMode(on);
    // Comes after the base call so that enabling the mark has the last word.
    if (QGraphicsItem *mark = icon())
        mark->setEnabled(true);
}
