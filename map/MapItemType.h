#pragma once

// The type() values of the map items. The scene, the undo commands and the
// workspace file tell map items apart by these; every other item in a scene (resize
// handles, pictures, widget proxies) keeps Qt's own value.
namespace MapItemType {
enum Type : int {
    Talvik = 10000,   // energizer site, GraphicsTalvik
    Line = 10001,     // fence line, GraphicsLine
    Box = 10002,      // action button or background picture, GraphicsBox
    Circle = 10004,   // taut-wire sector, GraphicsCircle
    Label = 10007,    // text label, GraphicsLabel
    Triangle = 10008, // triangle, GraphicsTriangle
};

// Every map item but the fence line is built on AbstractGraphics.
inline bool isRectangular(int type)
{
    return type == Talvik || type == Box || type == Circle || type == Label || type == Triangle;
}

// The kinds that blink on the scene's tick and attach to fence lines.
inline bool isShape(int type)
{
    return type == Label || type == Circle || type == Triangle;
}
} // namespace MapItemType
