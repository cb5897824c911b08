// Repaint cost of one workspace map: a 4000 x 3000 background picture with map
// items on it, rendered offscreen the way a view repaints it after every blink tick,
// in run mode and in design mode (grid). Figures are shares of the one-second tick.
//
// The items are the real kinds: 100 text labels (200 x 80, the scene's alarm caption
// and colour), 50 taut-wire sectors (120 x 120) and 40 fence lines of 12 points, all
// in an alarm state that blinks, so that half of the frames draw their alarm look.

#include "base/model/Node.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {
constexpr int frames = 40;
constexpr QSize screen(1920, 1080);
constexpr int labels = 100;
constexpr int sectors = 50;
constexpr int fences = 40;
constexpr int fencePoints = 12;
constexpr int blinkingState = 2;

QPixmap makeBackground()
{
    QImage picture(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 4000, 3000);
    gradient.setColorAt(0, QColor(210, 230, 200));
    gradient.setColorAt(1, QColor(150, 170, 140));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QColor(90, 90, 90));
    for (int x = 0; x < 4000; x += 97)
        painter.drawLine(x, 0, 4000 - x, 3000);
    return QPixmap::fromImage(picture);
}

void populate(GraphicsScene &scene, Node &tree)
{
    scene.rootNode()->setParent(&tree);
    scene.setTextAlarmMode(2);
    scene.setTextAlarmColor(Qt::yellow);
    scene.setAlarmCaption(QStringLiteral("ALARM"));
    auto *background = new QGraphicsPixmapItem(makeBackground());
    background->setPos(-23, -23);
    scene.addItem(background);
    for (int i = 0; i < labels + sectors; ++i) {
        const QPointF at(40 + (i % 15) * 260, 60 + (i / 15) * 290);
        if (i < labels) {
            auto *label = new GraphicsLabel;
            label->setCaption(QStringLiteral("Zone %1 north fence").arg(i + 1));
            label->setWidth(200);
            label->setHeight(80);
            label->setPosition(at);
            scene.addMapItem(label, false);
            label->setVisualAlarm(blinkingState, QColor(200, 230, 255));
            label->node()->setParent(scene.rootNode());
        } else {
            auto *sector = new GraphicsCircle;
            sector->setWidth(120);
            sector->setHeight(120);
            sector->setPosition(at);
            scene.addMapItem(sector, false);
            sector->setVisualAlarm(blinkingState, Qt::red);
            sector->node()->setParent(scene.rootNode());
        }
    }
    for (int f = 0; f < fences; ++f) {
        auto *line = new GraphicsLine;
        QList<QPointF> points;
        for (int p = 0; p < fencePoints; ++p)
            points.append(QPointF(p * 320, (p % 2) * 60 + (f % 2) * 30));
        line->setPoints(points);
        line->setLinePos(QPointF(20, 30 + f * 72));
        line->setPenWidth(3);
        scene.addMapItem(line, false);
        line->setVisualAlarm(blinkingState, Qt::red);
        line->node()->setParent(scene.rootNode());
    }
}

// Milliseconds per frame of a view showing `source` at the size of a full-HD screen.
double renderFrames(GraphicsScene &scene, const QRectF &source)
{
    QImage frame(screen, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i) {
        scene.afterTimer();
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(QPointF(), screen), source);
    }
    return timer.nsecsElapsed() / 1e6 / frames;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Node tree(QStringLiteral("tree"));
    GraphicsScene scene(QStringLiteral("bench"), 3);
    populate(scene, tree);

    const QRectF oneToOne(QPointF(500, 400), screen);
    const QRectF wholeMap(-23, -23, 4000, 3000);
    renderFrames(scene, oneToOne);   // warm up caches
    const double runNear = renderFrames(scene, oneToOne);
    const double runWhole = renderFrames(scene, wholeMap);
    scene.setDesignMode(true);
    const double designNear = renderFrames(scene, oneToOne);
    const double designWhole = renderFrames(scene, wholeMap);

    std::printf("scene: 4000x3000 background, %d labels, %d sectors, %d fence lines of %d points, "
                "%d frames each\n",
                labels, sectors, fences, fencePoints, frames);
    std::printf("design mode, 1:1 view: %.2f ms per frame, %.4f of the tick\n", designNear,
                designNear / 1000);
    std::printf("design mode, whole map fitted: %.2f ms per frame, %.4f of the tick\n",
                designWhole, designWhole / 1000);
    std::printf("run mode, whole map fitted: %.2f ms per frame, %.4f of the tick\n", runWhole,
                runWhole / 1000);
    std::printf("run mode, 1:1 view: %.2f ms per frame, %.4f of the tick\n", runNear, runNear / 1000);
    return 0;
}

