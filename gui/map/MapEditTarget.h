#pragma once

#include "gui/map/MapItemHost.h"

class Node;
class QGraphicsItem;

// What the undo steps of the map do to the scene they edit, beside what its items
// ask of it (a step hands the scene to an item's hooks as their host). The steps
// know the scene only through this: the scene makes them, and they call it back.
class MapEditTarget : public MapItemHost
{
public:
    // Takes a map item in, which joins the scene as its kind does; one back from
    // undo is already wired.
    virtual void addMapItem(QGraphicsItem *item, bool alreadyWired, bool resetSelection = true) = 0;
    // Deletes a map item out of the scene for good, with its node and its riders.
    virtual void releaseItem(QGraphicsItem *item) = 0;
    // Hangs a map item's node under the workspace's root, as an announced change.
    virtual void joinElementTree(Node *node) = 0;
};
