#pragma once

// The type() values of the map items: each kind answers with its own, which tells
// items of one kind apart from the others (default names are numbered per kind) and
// stays stable; what a kind does is its own (GraphicsHelperClass). Every other item
// in a scene (resize handles, pictures, widget proxies) keeps Qt's own value.
namespace MapItemType {
enum Type : int {
    Talvik = 10000,   // energizer site, GraphicsTalvik
    Line = 10001,     // fence line, GraphicsLine
    Box = 10002,      // action button or background picture, GraphicsBox
    Circle = 10004,   // taut-wire sector, GraphicsCircle
    Label = 10007,    // text label, GraphicsLabel
    Triangle = 10008, // triangle, GraphicsTriangle
};
} // namespace MapItemType
