#pragma once

#include <QList>
#include <QPointF>

class QGraphicsItem;

// The state of one item touched by a select-mode gesture: old values when the item is
// first touched, new values at the release. Points are kept for fence lines, sizes
// for rectangular items.
struct ItemMoveRecord
{
    QGraphicsItem *item = nullptr;
    QPointF oldPos;
    QPointF newPos;
    QList<QPointF> oldPoints;
    QList<QPointF> newPoints;
    double oldWidth = 0;
    double oldHeight = 0;
    double newWidth = 0;
    double newHeight = 0;
};
