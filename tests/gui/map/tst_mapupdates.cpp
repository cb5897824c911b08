#include "base/comms/EnergizerSite.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"

#include <QGraphicsView>
#include <QtTest>

#include <memory>

// The map repaints an item only when what it shows changes: the scene's second
// tick repaints the items that blink, a site whose counts stay the same is not
// drawn again, and a site whose counts change or a fence line whose colour
// changes is.
class tst_MapUpdates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void repaintsWhatChanged_data();
    void repaintsWhatChanged();
    void cleanupTestCase();

private:
    std::unique_ptr<GraphicsScene> m_scene;
    std::unique_ptr<QGraphicsView> m_view;
};

namespace {

template<class Item>
class Counted : public Item
{
public:
    int paints = 0;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        ++paints;
        Item::paint(painter, option, widget);
    }
};

Counted<GraphicsTalvik> *site = nullptr;
Counted<GraphicsLine> *blinking = nullptr; // in alarm: shown every other second
Counted<GraphicsLine> *steady = nullptr;   // calm: shown every second

} // namespace

void tst_MapUpdates::initTestCase()
{
    m_scene = std::make_unique<GraphicsScene>(QStringLiteral("Untitled 1"), 3);
    blinking = new Counted<GraphicsLine>;
    blinking->setPoints({QPointF(0, 0), QPointF(80, 0)});
    blinking->setPos(10, 10);
    steady = new Counted<GraphicsLine>;
    steady->setPoints({QPointF(0, 0), QPointF(80, 0)});
    steady->setPos(10, 300);
    site = new Counted<GraphicsTalvik>;
    site->setPos(400, 10);
    for (QGraphicsItem *item : {static_cast<QGraphicsItem *>(blinking), static_cast<QGraphicsItem *>(steady),
                                static_cast<QGraphicsItem *>(site)})
        m_scene->addMapItem(item, false);
    m_scene->setDesignMode(false);
    blinking->setVisualAlarm(2, Qt::red);
    steady->setVisualAlarm(0, Qt::green);
    site->site()->setCounts(3, 0, 0);
    m_view = std::make_unique<QGraphicsView>(m_scene.get());
    // As the workspace tabs show a map.
    m_view->setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_view->resize(800, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    QTRY_VERIFY(site->paints > 0 && steady->paints > 0);
}

void tst_MapUpdates::repaintsWhatChanged_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("siteRepainted");
    QTest::addColumn<bool>("steadyRepainted");

    enum { Tick, Counts, SameCounts, Colour };
    QTest::newRow("a tick repaints the blinking line alone") << int(Tick) << false << false;
    QTest::newRow("new counts repaint the site") << int(Counts) << true << false;
    QTest::newRow("the same counts repaint nothing") << int(SameCounts) << false << false;
    QTest::newRow("a new colour repaints the line") << int(Colour) << false << true;
}

void tst_MapUpdates::repaintsWhatChanged()
{
    QFETCH(int, change);
    QFETCH(bool, siteRepainted);
    QFETCH(bool, steadyRepainted);

    QCoreApplication::processEvents();
    const int sitePaints = site->paints;
    const int steadyPaints = steady->paints;
    const int blinkPaints = blinking->paints;
    switch (change) {
    case 1: site->site()->setCounts(site->site()->okCount() + 1, 0, 0); break;
    case 2: site->site()->setCounts(site->site()->okCount(), 0, 0); break;
    case 3: {
        static bool dark = false;
        dark = !dark;
        steady->setVisualAlarm(0, dark ? Qt::darkGreen : Qt::green);
        break;
    }
    default: break;
    }
    // The sentinel: the blink phase turns, which repaints the blinking line; what
    // else asked for a repaint is drawn in the same pass.
    m_scene->afterTimer();
    QTRY_VERIFY(blinking->paints > blinkPaints);
    QCOMPARE(site->paints > sitePaints, siteRepainted);
    QCOMPARE(steady->paints > steadyPaints, steadyRepainted);
}

void tst_MapUpdates::cleanupTestCase()
{
    m_view.reset();
    // As a site leaves a map for good: its state rows go with it.
    site->discardStateRows();
    m_scene.reset();
}

QTEST_MAIN(tst_MapUpdates)
#include "tst_mapupdates.moc"
