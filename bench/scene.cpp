// Repaint cost of one workspace map: a 4000 x 3000 background picture with map
// items on it, rendered offscreen the way a view repaints it after every blink tick,
// in run mode and in design mode (grid). Figures are shares of the one-second tick.
//
// The real item kinds are not in this benchmark yet; stand-ins of the same size and
// painting cost take their place: 100 labels (filled box, border, text) and 50
// sectors (filled ellipse), all on the blink tick with an alarm state, so that half
// of the frames draw them.

#include "map/AbstractGraphics.h"
#include "map/GraphicsHelperClass.h"
#include "map/GraphicsScene.h"
#include "map/MapItemType.h"
#include "model/Node.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {
constexpr int frames = 40;
constexpr QSize screen(1920, 1080);

class StandInItem : public AbstractGraphics, public GraphicsHelperClass
{
    Q_OBJECT
public:
    StandInItem(int type, const QString &text)
        : m_type(type)
        , m_text(text)
    {
        setGraphicsItem(this);
        setVisualAlarmState(2);
    }

    int type() const override { return m_type; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (!alarmVisible())
            return;
        painter->setPen(m_pen);
        painter->setBrush(m_backgroundColor);
        if (m_type == MapItemType::Circle) {
            painter->drawEllipse(boundingRect());
            return;
        }
        painter->drawRect(boundingRect());
        painter->drawText(boundingRect(), Qt::AlignCenter, m_text);
    }

public slots:
    void timerTick(bool drawingState) { followBlinkPhase(drawingState); }

private:
    int m_type;
    QString m_text;
};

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
    auto *background = new QGraphicsPixmapItem(makeBackground());
    background->setPos(-23, -23);
    scene.addItem(background);
    for (int i = 0; i < 150; ++i) {
        const bool label = i < 100;
        auto *item = new StandInItem(label ? MapItemType::Label : MapItemType::Circle,
                                     QStringLiteral("Zone %1 north fence").arg(i + 1));
        item->setPositionXY(40 + (i % 15) * 260, 60 + (i / 15) * 290);
        if (!label) {
            item->setWidth(120);
            item->setHeight(120);
        }
        scene.addMapItem(item, false);
        item->node()->setParent(scene.rootNode());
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

    std::printf("scene: 4000x3000 background, 100 label and 50 sector stand-ins, %d frames each\n",
                frames);
    std::printf("design mode, 1:1 view: %.2f ms per frame, %.4f of the tick\n", designNear,
                designNear / 1000);
    std::printf("design mode, whole map fitted: %.2f ms per frame, %.4f of the tick\n",
                designWhole, designWhole / 1000);
    std::printf("run mode, whole map fitted: %.2f ms per frame, %.4f of the tick\n", runWhole,
                runWhole / 1000);
    std::printf("run mode, 1:1 view: %.2f ms per frame, %.4f of the tick\n", runNear, runNear / 1000);
    return 0;
}

#include "scene.moc"
