/*
 * Drives a ConnectionStatus widget through Qt Test and checks its icons, tooltips, overflow mark
 * and signal connections. Each test works on a new DataCenter and two new node trees, adds units
 * to them, and calls rebuild() before looking for icons. The strip is never handed the units; it
 * has to find them itself during rebuild(). Link changes are then raised on a unit by method name,
 * and the result is read back from the layout, the label properties and the colour of the pixmap.
 */
#include "SiteFixture.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "gui/common/ConnectionStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Calls connStatus through the meta-object system, so a wrong method name or argument type shows
// up only at run time, as a false return. QVERIFY leaves just this helper on failure: the test is
// marked failed, but its caller carries on.
void setLinkState(ControlUnitAbstract *unit, Client::ClientStatus value)
{
    QVERIFY(QMetaObject::invokeMethod(unit, "connStatus", Q_ARG(Client::ClientStatus, value)));
}

// The strip's layout as the operator sees it: "label" for a plain label, the site
// name for a unit icon, ">>", "spacer" and "button".
QStringList layoutItems(const ConnectionStatus &strip)
{
    QStringList items;
    QLayout *layout = strip.layout();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // The spacer test comes first because a spacer item has no widget. The ">>" mark is
        // recognised only if it also carries a valid "site" property; without one it would be
        // listed as "label".
        if (item->spacerItem())
            items << "spacer";
        else if (qobject_cast<QToolButton *>(item->widget()))
            items << "button";
        else if (auto *label = qobject_cast<QLabel *>(item->widget()))
            items << (label->property("site").isValid()
                          ? (label->text() == ">>" ? ">>" : label->property("name").toString())
                          : "label");
    }
    return items;
}

QString colourName(const QPixmap &pixmap)
{
    // The picture's colour is the mean hue of its coloured, opaque pixels (the
    // knobs carry white marks); a picture with few of them is grey.
    const QImage image = pixmap.toImage();
    // Hue is an angle, so unit vectors are summed instead of degrees. Reds at 350 and 10 would
    // average to 180 as plain numbers, while their vectors point to 0.
    double x = 0, y = 0;
    int coloured = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            const QColor c = image.pixelColor(column, row);
            // White and grey pixels have no usable hue (hsvHue() gives -1 for them), so they must
            // be dropped before the sums.
            if (c.alpha() < 128 || c.hsvSaturation() < 80)
                continue;
            x += std::cos(qDegreesToRadians(double(c.hsvHue())));
            y += std::sin(qDegreesToRadians(double(c.hsvHue())));
            ++coloured;
        }
    // For a 15 x 15 icon the limit is 225 / 8 = 28, so 27 coloured pixels or fewer count as grey.
    if (coloured < image.width() * image.height() / 8)
        return "grey";
    // atan2 yields -180 to 180 degrees; adding 360 and taking the remainder maps this to 0 to 359.
    // A mean of -10 becomes 350, which the next test accepts as red.
    const int hue = (int(qRadiansToDegrees(std::atan2(y, x))) + 360) % 360;
    if (hue < 15 || hue > 340)
        return "red";
    if (hue < 50)
        return "orange";
    if (hue > 80 && hue < 160)
        return "green";
    // Hues between the named bands are returned as a number, so a failed comparison prints what
    // was measured.
    return QString("hue %1").arg(hue);
}

} // namespace

// Qt Test runs the private slots: initTestCase() once, init() and cleanup() around each test and
// each data row. A slot ending in _data supplies the rows for the test of the same name.
class TestConnectionStatus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void construction();
    void noUnits();
    void overflow_data();
    void overflow();
    void iconFollowsItsUnit_data();
    void iconFollowsItsUnit();
    void iconShowsTheCurrentStateAtOnce();
    void renamedSiteShowsAtTheNextChange();
    void rebuildsConnectOnce();
    void stateFromSomethingElseIsIgnored();

private:
    TestSiteUnit *addUnit(const QString &name, const QString &host = "10.0.0.1", int port = 6178);

    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
};

void TestConnectionStatus::initTestCase()
{
    // Resources linked in from a static library may not register themselves, so the icon images
    // are registered explicitly before any strip is built.
    Q_INIT_RESOURCE(ui_images);
}

void TestConnectionStatus::init()
{
    m_center = std::make_unique<DataCenter>();
    m_workspace = std::make_unique<Node>(QStringLiteral("Workspace"));
    m_stateRoot = std::make_unique<Node>(QStringLiteral("Name"));
}

void TestConnectionStatus::cleanup()
{
    // The center is released before the node trees. Left to the destructor the order would be
    // reversed, since members are destroyed last to first.
    m_center.reset();
    m_workspace.reset();
    m_stateRoot.reset();
}

TestSiteUnit *TestConnectionStatus::addUnit(const QString &name, const QString &host, int port)
{
    // The TestSite object ends with this function, but the unit it made lives on and can be found
    // through m_center->units().
    TestSite site(*m_center, *m_workspace, *m_stateRoot, name, 1);
    site.unit->setAddress(host, port);
    return site.unit;
}

void TestConnectionStatus::construction()
{
    ConnectionStatus strip(nullptr);
    QCOMPARE(strip.objectName(), QString("ConnectionStatus"));
    QCOMPARE(strip.size(), QSize(369, 24));
    QCOMPARE(strip.frameShape(), QFrame::Panel);
    QCOMPARE(strip.frameShadow(), QFrame::Sunken);
    QCOMPARE(strip.lineWidth(), 1);
    QCOMPARE(strip.windowTitle(), QString("Form"));
    auto *layout = qobject_cast<QHBoxLayout *>(strip.layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QString("horizontalLayout"));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(strip.findChild<QLabel *>("label")->text(), QString("Connections: "));
    auto *button = strip.findChild<QToolButton *>("btnShowStatus");
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QString("Show Connections Status"));
    QCOMPARE(button->text(), QString("..."));
    QVERIFY(button->autoRaise());
    QCOMPARE(layoutItems(strip), (QStringList{"label", "spacer", "button"}));
}

void TestConnectionStatus::noUnits()
{
    ConnectionStatus strip(nullptr);
    addUnit("North");
    strip.rebuild();
    QCOMPARE(layoutItems(strip), (QStringList{"label", "North", "spacer", "button"}));
    // The second rebuild has to take the old North icon out of the layout, not merely add nothing.
    m_center->clear();
    strip.rebuild();
    QCOMPARE(layoutItems(strip), (QStringList{"label", "spacer", "button"}));
}

void TestConnectionStatus::overflow_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("icons");
    QTest::addColumn<bool>("more");
    // The limit is 18 icons: 18 units still fit without a mark, and the 19th brings ">>" instead
    // of an icon of its own.
    QTest::newRow("17") << 17 << 17 << false;
    QTest::newRow("18") << 18 << 18 << false;
    QTest::newRow("19") << 19 << 18 << true;
    QTest::newRow("30") << 30 << 18 << true;
}

void TestConnectionStatus::overflow()
{
    QFETCH(int, units);
    QFETCH(int, icons);
    QFETCH(bool, more);
    ConnectionStatus strip(nullptr);
    for (int i = 1; i <= units; ++i)
        addUnit(QString("Site%1").arg(i));
    // Twice: the second rebuild replaces the first one's icons and mark.
    strip.rebuild();
    strip.rebuild();

    QStringList expected{"label"};
    for (int i = 1; i <= icons; ++i)
        expected << QString("Site%1").arg(i);
    if (more)
        expected << ">>";
    expected << "spacer" << "button";
    QCOMPARE(layoutItems(strip), expected);
    // Units beyond the icons are not listened to.
    for (int i = 0; i < units; ++i) {
        // The cast is unchecked and relies on addUnit() having created every unit in the center.
        // Index i is also taken to follow the order of creation.
        auto *unit = static_cast<TestSiteUnit *>(m_center->units().at(size_t(i)));
        // With 19 units, indexes 0 to 17 have one receiver each, even after two rebuilds, and
        // index 18 has none.
        QCOMPARE(unit->statusReceivers(), i < icons ? 1 : 0);
    }
}

void TestConnectionStatus::iconFollowsItsUnit_data()
{
    QTest::addColumn<QList<int>>("linkStates");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("toolTip");
    // State 0 followed by 5 stands for a link that came up; rows starting with it add what happens
    // afterwards.
    const QList<int> reached{0, 5};
    QTest::newRow("connecting") << QList<int>{0} << "orange" << "North (10.0.0.5 : 6178) - Try to connect";
    QTest::newRow("heartbeat") << reached + QList<int>{1} << "red" << "North (10.0.0.5 : 6178) - HeartBeat Timed Out";
    // Ends in state 2, as the "never reached" row does, yet expects another text: the tooltip
    // depends on the earlier states too, not just the last.
    QTest::newRow("closed") << reached + QList<int>{2} << "red"
                            << "North (10.0.0.5 : 6178) - Connection closed by server";
    // A controller never reached closed nothing.
    QTest::newRow("never reached") << QList<int>{0, 4, 2} << "red" << "North (10.0.0.5 : 6178) - Link not established";
    QTest::newRow("receiving") << reached + QList<int>{3} << "grey" << "North (10.0.0.5 : 6178) - Getting Data";
    QTest::newRow("error") << QList<int>{0, 4} << "red" << "North (10.0.0.5 : 6178) - Error";
    QTest::newRow("connected") << reached << "orange" << "North (10.0.0.5 : 6178) - Connected";
    QTest::newRow("processing") << reached + QList<int>{6} << "orange" << "North (10.0.0.5 : 6178) - Updating";
    QTest::newRow("updated") << reached + QList<int>{7} << "green" << "North (10.0.0.5 : 6178) - Updated";
    QTest::newRow("not connected") << QList<int>{8} << "grey" << "North (10.0.0.5 : 6178) - Not Connected";
    QTest::newRow("undefined") << QList<int>{12} << "grey" << "North (10.0.0.5 : 6178) - Not definied";
}

void TestConnectionStatus::iconFollowsItsUnit()
{
    QFETCH(QList<int>, linkStates);
    QFETCH(QString, colour);
    QFETCH(QString, toolTip);
    ConnectionStatus strip(nullptr);
    TestSiteUnit *south = addUnit("South", "10.0.0.6", 6179);
    TestSiteUnit *north = addUnit("North", "10.0.0.5", 6178);
    strip.rebuild();
    // South gets a state of its own first, so that a change meant for North but applied to the
    // wrong icon would be noticed below.
    setLinkState(south, Client::DataUpdated);
    for (int linkState : linkStates)
        setLinkState(north, Client::ClientStatus(linkState));

    const QList<QLabel *> labels = strip.findChildren<QLabel *>();
    QLabel *icon = nullptr;
    // The icon is matched by site id, not position. The plain "Connections: " label has no "site"
    // property and so cannot match.
    for (QLabel *label : labels)
        if (label->property("site") == QVariant::fromValue(north->siteUuid()))
            icon = label;
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), toolTip);
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(15, 15));
    QCOMPARE(colourName(icon->pixmap(Qt::ReturnByValue)), colour);
    QCOMPARE(icon->property("ip").toString(), QString("10.0.0.5"));
    QCOMPARE(icon->property("port").toInt(), 6178);
    QCOMPARE(icon->property("name").toString(), QString("North"));
    // The other site's icon is left alone.
    QLabel *other = strip.findChildren<QLabel *>().at(1);
    // Index 0 is the plain label and South was added before North, which puts its icon at index 1.
    QCOMPARE(other->property("name").toString(), QString("South"));
    QCOMPARE(other->toolTip(), QString("South (10.0.0.6 : 6179) - Updated"));
}

void TestConnectionStatus::iconShowsTheCurrentStateAtOnce()
{
    ConnectionStatus strip(nullptr);
    TestSiteUnit *unit = addUnit("North");
    // No state is sent afterwards, so rebuild() itself must fill in picture, tooltip and
    // properties.
    strip.rebuild();
    // A unit without a link is not connected: grey, at the icon size.
    QLabel *icon = strip.findChildren<QLabel *>().at(1);
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(15, 15));
    QCOMPARE(colourName(icon->pixmap(Qt::ReturnByValue)), QString("grey"));
    QCOMPARE(icon->toolTip(), QString("North (10.0.0.1 : 6178) - Not Connected"));
    QCOMPARE(icon->property("site").value<QUuid>(), unit->siteUuid());
}

void TestConnectionStatus::renamedSiteShowsAtTheNextChange()
{
    ConnectionStatus strip(nullptr);
    TestSiteUnit *unit = addUnit("North");
    strip.rebuild();
    // Renaming the node alone leaves the tooltip as it was; the new name is picked up when the
    // unit next reports a state.
    unit->siteNode()->setData(0, QStringLiteral("North fence"));
    QLabel *icon = strip.findChildren<QLabel *>().at(1);
    QCOMPARE(icon->toolTip(), QString("North (10.0.0.1 : 6178) - Not Connected"));
    // The same label pointer is read before and after, so the icon must be updated in place and
    // not replaced.
    setLinkState(unit, Client::Connecting);
    QCOMPARE(icon->toolTip(), QString("North fence (10.0.0.1 : 6178) - Try to connect"));
    QCOMPARE(icon->property("name").toString(), QString("North fence"));
}

void TestConnectionStatus::rebuildsConnectOnce()
{
    ConnectionStatus strip(nullptr);
    TestSiteUnit *unit = addUnit("North");
    strip.rebuild();
    strip.rebuild();
    // Connecting again without dropping the earlier connection would give 2 here.
    QCOMPARE(unit->statusReceivers(), 1);
}

void TestConnectionStatus::stateFromSomethingElseIsIgnored()
{
    ConnectionStatus strip(nullptr);
    addUnit("North");
    strip.rebuild();
    QLabel *icon = strip.findChildren<QLabel *>().at(1);
    const QString before = icon->toolTip();
    // Invoked directly, the slot has no signal sender to tie the state to a unit. State 7 would
    // turn the text into "Updated", so a wrongly accepted call would be visible.
    QVERIFY(QMetaObject::invokeMethod(&strip, "connectionStatus", Q_ARG(ConStatus, ConStatus::fromLinkStatus(7))));
    QCOMPARE(icon->toolTip(), before);
}

QTEST_MAIN(TestConnectionStatus)
#include "tst_connectionstatus.moc"
