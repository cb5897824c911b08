#pragma once

class Node;
class PropertySet;

// The live rows of a property panel bound to a device, one of an energizer's zones or
// its gate: the values a device record brings, written by their keys. Keys the panel
// does not hold are passed over by the panel itself.
class LivePanelValues
{
public:
    // Writes into `panel` the values of the state row `row` that belong to `bound`:
    // the row's twin (energizer or I/O card) or one of the twin's zones or gate.
    static void write(PropertySet &panel, const Node &bound, Node &row);

private:
    static void writeEnergizer(PropertySet &panel, Node &row);
    static void writeZone(PropertySet &panel, Node &row, int zone, bool coloured);
    static void writeGate(PropertySet &panel, Node &row);
    static void writeIOCard(PropertySet &panel, Node &row);
};
