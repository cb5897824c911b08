#pragma once

#include "gui/map/AbstractGraphics.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/LineHelper.h"

// Map items come in two shapes: rectangular ones built on AbstractGraphics (resize
// handles, width and height) and fence lines (points).
namespace MapItemShapes {
inline AbstractGraphics *asRectangular(QGraphicsItem *item)
{
    return GraphicsHelperClass::of(item) ? dynamic_cast<AbstractGraphics *>(item) : nullptr;
}

inline LineHelper *asLine(QGraphicsItem *item)
{
    return dynamic_cast<LineHelper *>(item);
}
} // namespace MapItemShapes
