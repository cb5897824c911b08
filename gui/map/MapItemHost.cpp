/*
 * Finds the map host by a cross-cast between unrelated bases; a null scene gives null.
 */
#include "gui/map/MapItemHost.h"

#include <QGraphicsScene>

MapItemHost *MapItemHost::of(QGraphicsScene *scene)
{
    return dynamic_cast<MapItemHost *>(scene);
}

MapItemHost::~MapItemHost() = default;
