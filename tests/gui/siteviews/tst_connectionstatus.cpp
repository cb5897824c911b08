/*
 * Checks the strip of connection icons: its fixed layout, the limit on icons, and the picture and
 * tooltip that follow a unit's link state. Most tests create a strip, add fake units to a fresh
 * data centre, call rebuild() and then push link states into a unit, reading the result back from
 * the strip's child labels and their dynamic properties. One data-driven test instead links a unit
 * to a running controller simulator and compares the alarm rows with the icon's tooltip. Units
 * have to be added before rebuild(), because that call is what gives them icons.
 */
#include "ControllerSimulator.h"
#include "EnergizerWorkspace.h"
#include "SiteFixture.h"
#include "TestSupport.h"
#include "base/comms/ControlUnitQX.h"
#include "base/comms/DataCenter.h"
#include "base/model/AlarmVisualizer.h"
#include "base/model/Node.h"
#include "gui/siteviews/ConnectionStatus.h"

#include <QHBoxLayout>
#include <QTcpServer>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// Not a link state: the controller's first valid frame on the connection.
constexpr int Answer = -1;

// Invokes the unit's signals or slots by name, so a misspelt name or unmatched argument type shows
// up only at run time, as a false result. QVERIFY here leaves just this helper; the calling test
// carries on, although it is already marked as failed.
void setLinkState(ControlUnitAbstract *unit, int value)
{
    if (value == Answer)
        QVERIFY(QMetaObject::invokeMethod(unit, "linkEstablished"));
    else
        QVERIFY(QMetaObject::invokeMethod(unit, "connStatus", Q_ARG(Client::ClientStatus, Client::ClientStatus(value))));
}

// A free port of 127.0.0.1 that refuses connections.
quint16 refusingPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    // The port is read while the probe still listens; the probe closes on return, which frees the
    // port. The 0 returned above for a failed listen is caught by the caller's check that the port
    // is positive.
    return probe.serverPort();
}

// Matches on the site's UUID, not its name, so renamed or equally named sites stay distinct. The
// caption has no "site" property and so never matches. Returns null for a unit without an icon.
QLabel *iconOf(const ConnectionStatus &strip, ControlUnitAbstract *unit)
{
    for (QLabel *label : strip.findChildren<QLabel *>())
        if (label->property("site") == QVariant::fromValue(unit->siteUuid()))
            return label;
    return nullptr;
}

// The strip's layout as the operator sees it: "label" for a plain label, the site
// name for a unit icon, ">>", "spacer" and "button".
QStringList layoutItems(const ConnectionStatus &strip)
{
    QStringList items;
    QLayout *layout = strip.layout();
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // Spacers are sorted out first because their widget() is null. A ">>" label is reported as
        // such only if it carries a "site" property; without one it would read as "label".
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
    // Hue is an angle, so it is averaged as unit vectors: hues 350 and 10 give 0, which is red,
    // where a plain mean would give 180.
    double x = 0, y = 0;
    int coloured = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int column = 0; column < image.width(); ++column) {
            const QColor c = image.pixelColor(column, row);
            if (c.alpha() < 128 || c.hsvSaturation() < 80)
                continue;
            x += std::cos(qDegreesToRadians(double(c.hsvHue())));
            y += std::sin(qDegreesToRadians(double(c.hsvHue())));
            ++coloured;
        }
    // For a 15 by 15 icon the limit is 225 / 8 = 28 in whole numbers, so 27 coloured pixels still
    // count as grey and 28 do not.
    if (coloured < image.width() * image.height() / 8)
        return "grey";
    // atan2 yields -180 to 180 degrees; adding 360 before the remainder maps -10 to 350 and leaves
    // 120 at 120. Hues outside the named bands are returned as a number, so a failed comparison
    // shows what was found.
    const int hue = (int(qRadiansToDegrees(std::atan2(y, x))) + 360) % 360;
    if (hue < 15 || hue > 340)
        return "red";
    if (hue < 50)
        return "orange";
    if (hue > 80 && hue < 160)
        return "green";
    return QString("hue %1").arg(hue);
}

} // namespace

// Qt Test runs the private slots as tests, feeding each one from the slot of the same name ending
// in _data where there is one. init() and cleanup() run around every data row, so no units carry
// over from one row to the next.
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
    void linkEndReadsAlikeInRowAndStrip_data();
    void linkEndReadsAlikeInRowAndStrip();
    void iconShowsTheCurrentStateAtOnce();
    void renamedSiteShowsAtTheNextChange();
    void rebuildsConnectOnce();
    void stateFromSomethingElseIsIgnored();

private:
    TestSiteUnit *addUnit(const QString &name, const QString &host = "127.0.0.2", int port = 6178);

    // Declared before the nodes, so default destruction would drop it last; cleanup() therefore
    // resets the three explicitly.
    std::unique_ptr<DataCenter> m_center;
    std::unique_ptr<Node> m_workspace;
    std::unique_ptr<Node> m_stateRoot;
};

void TestConnectionStatus::initTestCase()
{
    // Registers the compiled-in images by hand, which Qt requires when a resource is linked from a
    // static library.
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
    // The centre goes first, while the nodes that its units were built on still exist.
    m_center.reset();
    m_workspace.reset();
    m_stateRoot.reset();
}

TestSiteUnit *TestConnectionStatus::addUnit(const QString &name, const QString &host, int port)
{
    // The helper object ends with this function, but the unit stays reachable through m_center, so
    // callers may use the returned pointer until the centre is cleared or reset.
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
    // With the centre emptied, the next rebuild has to remove North's icon as well as add none.
    m_center->clear();
    strip.rebuild();
    QCOMPARE(layoutItems(strip), (QStringList{"label", "spacer", "button"}));
}

void TestConnectionStatus::overflow_data()
{
    QTest::addColumn<int>("units");
    QTest::addColumn<int>("icons");
    QTest::addColumn<bool>("more");
    QTest::newRow("17") << 17 << 17 << false;
    QTest::newRow("18") << 18 << 18 << false;
    // The first count past the limit: 19 units give 18 icons and the ">>" mark, while 18 units fit
    // without it.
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
        auto *unit = static_cast<TestSiteUnit *>(m_center->units().at(size_t(i)));
        // After two rebuilds a shown unit must still have one receiver, not two. With 19 units,
        // index 17 expects 1 and index 18 expects 0.
        QCOMPARE(unit->statusReceivers(), i < icons ? 1 : 0);
    }
}

void TestConnectionStatus::iconFollowsItsUnit_data()
{
    // The states are raw Client::ClientStatus values sent in order, with Answer in between where
    // the controller spoke.
    QTest::addColumn<QList<int>>("linkStates");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("toolTip");
    const QList<int> reached{0, 5};
    const QList<int> up{0, 5, Answer, 7};
    QTest::newRow("connecting") << QList<int>{0} << "orange" << "North (127.0.0.5 : 6178) - Try to connect";
    // The strip reads as the site's alarm row: a link that was up is lost, one
    // whose controller never spoke was not established (who ended it and why come
    // from the link, tested against a real controller below).
    QTest::newRow("heartbeat") << up + QList<int>{1} << "red" << "North (127.0.0.5 : 6178) - Link lost";
    QTest::newRow("closed") << up + QList<int>{2} << "red" << "North (127.0.0.5 : 6178) - Link lost";
    // The retry after the loss is refused without an answer, yet the tip keeps "Link lost". The
    // same ending 0, 4, 2 without an earlier answered link reads "Link not established" in the
    // "never reached" row.
    QTest::newRow("lost, then refused") << up + QList<int>{2, 0, 4, 2} << "red" << "North (127.0.0.5 : 6178) - Link lost";
    QTest::newRow("connected, never answered") << reached + QList<int>{2} << "red"
                                               << "North (127.0.0.5 : 6178) - Link not established";
    QTest::newRow("never reached") << QList<int>{0, 4, 2} << "red" << "North (127.0.0.5 : 6178) - Link not established";
    QTest::newRow("receiving") << reached + QList<int>{3} << "grey" << "North (127.0.0.5 : 6178) - Getting Data";
    QTest::newRow("error") << QList<int>{0, 4} << "red" << "North (127.0.0.5 : 6178) - Error";
    QTest::newRow("connected") << reached << "orange" << "North (127.0.0.5 : 6178) - Connected";
    QTest::newRow("processing") << reached + QList<int>{6} << "orange" << "North (127.0.0.5 : 6178) - Updating";
    QTest::newRow("updated") << reached + QList<int>{7} << "green" << "North (127.0.0.5 : 6178) - Updated";
    QTest::newRow("not connected") << QList<int>{8} << "grey" << "North (127.0.0.5 : 6178) - Not Connected";
    QTest::newRow("undefined") << QList<int>{12} << "grey" << "North (127.0.0.5 : 6178) - Not definied";
}

void TestConnectionStatus::iconFollowsItsUnit()
{
    QFETCH(QList<int>, linkStates);
    QFETCH(QString, colour);
    QFETCH(QString, toolTip);
    ConnectionStatus strip(nullptr);
    TestSiteUnit *south = addUnit("South", "127.0.0.6", 6179);
    TestSiteUnit *north = addUnit("North", "127.0.0.5", 6178);
    strip.rebuild();
    // South gets its own state before North changes, so that a North update reaching the wrong
    // icon would alter South's tip.
    setLinkState(south, Client::DataUpdated);
    for (int linkState : linkStates)
        setLinkState(north, linkState);

    const QList<QLabel *> labels = strip.findChildren<QLabel *>();
    QLabel *icon = nullptr;
    for (QLabel *label : labels)
        if (label->property("site") == QVariant::fromValue(north->siteUuid()))
            icon = label;
    QVERIFY(icon);
    QCOMPARE(icon->toolTip(), toolTip);
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(15, 15));
    QCOMPARE(colourName(icon->pixmap(Qt::ReturnByValue)), colour);
    QCOMPARE(icon->property("ip").toString(), QString("127.0.0.5"));
    QCOMPARE(icon->property("port").toInt(), 6178);
    QCOMPARE(icon->property("name").toString(), QString("North"));
    // The other site's icon is left alone.
    QLabel *other = strip.findChildren<QLabel *>().at(1);
    // South was added first, so its icon is the second label, right after the caption.
    QCOMPARE(other->property("name").toString(), QString("South"));
    QCOMPARE(other->toolTip(), QString("South (127.0.0.6 : 6179) - Updated"));
}

void TestConnectionStatus::linkEndReadsAlikeInRowAndStrip_data()
{
    QTest::addColumn<QString>("ending");
    // Each alarm row of the site, "<reason>: <message>", with the port it names
    // (0: the controller's, 1: the port the unit was given).
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("ports");
    QTest::newRow("the station's poll limit")
        << "poll limit" << QStringList{"Link lost: Connection closed by the station: poll request unanswered for 200 ms"}
        << QList<int>{0};
    QTest::newRow("the controller's close") << "controller gone" << QStringList{"Link lost: Connection closed by server"}
                                            << QList<int>{0};
    QTest::newRow("refused") << "refused" << QStringList{"Link not established: Connection refused"} << QList<int>{0};
    QTest::newRow("a port change") << "port change"
                                   << QStringList{"Link lost: Connection closed by the station",
                                                  "Link not established: Connection refused"}
                                   << QList<int>{0, 1};
}

// Each end of a link against a real controller: the alarm row names the address
// and port tried and says who ended the link and why, and the strip, at the same
// moment, says the same of the same address and port.
void TestConnectionStatus::linkEndReadsAlikeInRowAndStrip()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, ports);
    Intervals intervals = TestSupport::quickLinkIntervals();
    // Has to agree with the "200 ms" in the expected row for the poll limit.
    intervals.pollReplyTimeoutMs = 200;
    Intervals::setCurrent(intervals);
    // A shared_ptr runs its deleter even for a null pointer, so this restores the default
    // intervals on every way out, including the early return of a failed QVERIFY or QCOMPARE.
    const std::shared_ptr<void> restore(nullptr, [](void *) { Intervals::setCurrent(Intervals()); });
    auto controller = std::make_unique<ControllerSimulator>(
        QStringList{"--kind", "qx5", "--push-ms", "0", "--energizers", "1", "--iocards", "0"});
    const int controllerPort = controller->port();
    const int otherPort = refusingPort();
    QVERIFY(controllerPort > 0 && otherPort > 0);
    EnergizerWorkspace workspace;
    ControlUnitQX *unit = workspace.addSite(*controller, {1});
    ConnectionStatus strip(nullptr);
    strip.rebuild();
    // This pointer is kept to the end of the test, so the strip must not be rebuilt again: a
    // rebuild replaces the icons.
    QLabel *icon = iconOf(strip, unit);
    QVERIFY(icon);

    // Each row with the strip's tip as the status that wrote it left it.
    struct Seen
    {
        QString source;
        QString text;
        QString tip;
    };
    QList<Seen> seen;
    // Context object for both lambdas. Being declared after seen, it is destroyed earlier and cuts
    // the connections before the list they write to is gone.
    QObject receiver;
    connect(unit, &ControlUnitAbstract::writeAlarmLog, &receiver,
            [&seen](const QString &, const QString &source, const QString &reason, const QString &message) {
                // The site's link rows, not its devices' alarms.
                if (source.startsWith(QLatin1String("Link ")) && reason != QLatin1String("Link restored"))
                    seen << Seen{source, reason + QStringLiteral(": ") + message, QString()};
            });
    // Connected after rebuild(), since Qt calls a signal's receivers in connection order and the
    // strip should have reacted before its tip is read. Only empty tips are filled, so later
    // states leave a recorded one alone.
    connect(unit, &ControlUnitAbstract::commStatus, &receiver, [&seen, icon] {
        for (Seen &row : seen)
            if (row.tip.isEmpty())
                row.tip = icon->toolTip();
    });

    if (ending == QLatin1String("poll limit"))
        controller->run(QStringLiteral("swallow 1"));
    if (ending == QLatin1String("refused"))
        controller.reset();
    unit->connect();
    if (ending == QLatin1String("controller gone") || ending == QLatin1String("port change")) {
        // The link must be up with valid data before it is ended; otherwise the row would read
        // "Link not established" instead of "Link lost".
        QTRY_VERIFY_WITH_TIMEOUT(unit->isDataValid(), 10000);
        if (ending == QLatin1String("controller gone"))
            controller.reset();
        else
            unit->setPort(otherPort);
    }
    // The size test comes first, so last() is not called on an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= rows.size() && !seen.last().tip.isEmpty(), 10000);

    QStringList texts;
    for (const Seen &row : qAsConst(seen))
        texts << row.text;
    // Comparing whole lists also catches surplus rows and makes the indexing below valid.
    QCOMPARE(texts, rows);
    for (int i = 0; i < rows.size(); ++i) {
        // A port change expects 0 and then 1: the lost link is reported under the old port, the
        // refused attempt under the new one.
        const int port = ports.at(i) == 0 ? controllerPort : otherPort;
        QCOMPARE(seen.at(i).source, QStringLiteral("Link 127.0.0.1:%1").arg(port));
        QCOMPARE(seen.at(i).tip, QStringLiteral("%1 (127.0.0.1 : %2) - %3").arg(unit->siteName()).arg(port).arg(rows.at(i)));
    }
}

void TestConnectionStatus::iconShowsTheCurrentStateAtOnce()
{
    ConnectionStatus strip(nullptr);
    TestSiteUnit *unit = addUnit("North");
    strip.rebuild();
    // A unit without a link is not connected: grey, at the icon size.
    QLabel *icon = strip.findChildren<QLabel *>().at(1);
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(15, 15));
    QCOMPARE(colourName(icon->pixmap(Qt::ReturnByValue)), QString("grey"));
    QCOMPARE(icon->toolTip(), QString("North (127.0.0.2 : 6178) - Not Connected"));
    QCOMPARE(icon->property("site").value<QUuid>(), unit->siteUuid());
}

void TestConnectionStatus::renamedSiteShowsAtTheNextChange()
{
    ConnectionStatus strip(nullptr);
    TestSiteUnit *unit = addUnit("North");
    strip.rebuild();
    unit->siteNode()->setData(0, QStringLiteral("North fence"));
    QLabel *icon = strip.findChildren<QLabel *>().at(1);
    // Renaming alone leaves the tip as it was; the state change below makes the same icon pick up
    // the new name.
    QCOMPARE(icon->toolTip(), QString("North (127.0.0.2 : 6178) - Not Connected"));
    setLinkState(unit, Client::Connecting);
    QCOMPARE(icon->toolTip(), QString("North fence (127.0.0.2 : 6178) - Try to connect"));
    QCOMPARE(icon->property("name").toString(), QString("North fence"));
}

void TestConnectionStatus::rebuildsConnectOnce()
{
    ConnectionStatus strip(nullptr);
    TestSiteUnit *unit = addUnit("North");
    strip.rebuild();
    strip.rebuild();
    QCOMPARE(unit->statusReceivers(), 1);
}

void TestConnectionStatus::stateFromSomethingElseIsIgnored()
{
    ConnectionStatus strip(nullptr);
    addUnit("North");
    strip.rebuild();
    QLabel *icon = strip.findChildren<QLabel *>().at(1);
    const QString before = icon->toolTip();
    // Called directly, with no unit as the signal's sender. State 7 would read "Updated", so
    // accepting it would visibly change the "Not Connected" tip.
    QVERIFY(QMetaObject::invokeMethod(&strip, "connectionStatus", Q_ARG(ConStatus, ConStatus::fromLinkStatus(7))));
    QCOMPARE(icon->toolTip(), before);
}

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// it.
QTEST_MAIN(TestConnectionStatus)
#include "tst_connectionstatus.moc"
