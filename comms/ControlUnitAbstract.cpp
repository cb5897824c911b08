/*
 * Registers the site tree's types before a derived unit's constructor body runs.
 */
#include "comms/ControlUnitAbstract.h"

#include "model/MetaTypes.h"

ControlUnitAbstract::ControlUnitAbstract(QGraphicsScene *scene, QObject *parent)
    : QObject(parent)
    , m_scene(scene)
{
    MetaTypes::registerSiteTreeTypes();
}
