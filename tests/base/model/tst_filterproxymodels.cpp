/*
 * Checks which rows four filter proxies let through: the energizer states, the alarm log, the
 * element tree and the sensor states. A test builds a small source model, attaches the proxy and a
 * QAbstractItemModelTester, sets the proxy's public filter fields and calls invalidateFilter(),
 * since assigning a field does not filter anew by itself. For the tree models shownRows() then
 * turns the visible rows into captions with one dash per level, which are compared with the
 * expected list. Two energizer tests also put an UngroupProxyModel between the source and the
 * filter, to cover the flat list. One of them changes rows after filtering, to see which changed
 * columns make the proxy decide again.
 */
#include "ModelRows.h"
#include "base/alarmlog/AlarmLogProxyModel.h"
#include "base/model/AlarmStatesProxyModel.h"
#include "base/model/ElementTreeProxyModel.h"
#include "base/model/Node.h"
#include "base/model/SensorStatesProxyModel.h"
#include "base/model/TreeModel.h"
#include "base/model/UngroupProxyModel.h"
#include "base/vocabulary/Velkor.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Makes the model tester report a broken model rule as a failure of the running test instead of
// only logging a warning.
constexpr auto reporting = QAbstractItemModelTester::FailureReportingMode::QtTest;

using ModelRows::makeNode;
using ModelRows::shownRows;

// The energizer state model: a site row (empty status) and its device rows with the
// workspace in column 10.
std::unique_ptr<TreeModel> energizerStates()
{
    auto model = std::make_unique<TreeModel>();
    auto *root = new Node(QStringLiteral("Name"));
    // Twelve header cells match the device rows, which have a caption in column 0 and eleven
    // values after it.
    root->columns = QVector<QVariant>(12, QStringLiteral("header"));
    model->setRootNode(root);
    // The level lands in column 1 and the workspace, tenth of the listed values, in column 10. The
    // tests below rely on these positions when they change a status or name the refreshed columns.
    auto row = [](const QString &caption, int level, const QString &workspace, Node *parent) {
        return makeNode(caption, NodeType::DeviceState, parent,
                        {level, 0, 0, 0, 0, 0, QString(), 0, QString(), workspace, QString()});
    };
    // Column 1 of a site stays an empty text and not 0, so hiding OK rows does not take the site
    // away together with its devices.
    auto site = [&](const QString &caption, const QString &workspace) {
        Node *node = makeNode(caption, NodeType::Stage, root,
                              QVector<QVariant>(11, QString()));
        node->setData(10, workspace);
        return node;
    };
    Node *north = site(QStringLiteral("North"), QStringLiteral("Main"));
    row(QStringLiteral("ok"), 0, QStringLiteral("Main"), north);
    row(QStringLiteral("critical"), 2, QStringLiteral("Main"), north);
    // Its level 2 would keep it visible under every level setting used here, so when the row is
    // missing from a result the disabled flag is the cause.
    row(QStringLiteral("disabled"), 2, QStringLiteral("Main"), north)->enabled = false;
    row(QStringLiteral("warning"), 1, QStringLiteral("Main"), north);
    Node *south = site(QStringLiteral("South"), QStringLiteral("Other"));
    row(QStringLiteral("other ok"), 0, QStringLiteral("Other"), south);
    row(QStringLiteral("other critical"), 2, QStringLiteral("Other"), south);
    return model;
}

} // namespace

class TestFilterProxyModels : public QObject
{
    Q_OBJECT

private slots:
    void alarmStates_data();
    void alarmStates();
    void alarmStatesOverTheFlatList_data();
    void alarmStatesOverTheFlatList();
    void alarmStatesFollowTheColumnsTheyRead_data();
    void alarmStatesFollowTheColumnsTheyRead();
    void alarmLog_data();
    void alarmLog();
    void elementTree_data();
    void elementTree();
    void sensorStates_data();
    void sensorStates();
};

void TestFilterProxyModels::alarmStates_data()
{
    QTest::addColumn<bool>("showOk");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");

    // The disabled row is missing even with everything switched on. Neither the OK switch nor the
    // workspace filter brings it back.
    QTest::newRow("defaults") << true << QString()
                              << QStringList{"North", "-ok", "-critical", "-warning", "South", "-other ok",
                                             "-other critical"};
    QTest::newRow("OK hidden") << false << QString()
                               << QStringList{"North", "-critical", "-warning", "South", "-other critical"};
    QTest::newRow("workspace") << true << "Main" << QStringList{"North", "-ok", "-critical", "-warning"};
    QTest::newRow("workspace without OK") << false << "Main" << QStringList{"North", "-critical", "-warning"};
    // A filter that matches no workspace removes the sites too, leaving no empty parents behind.
    QTest::newRow("no such workspace") << true << "Gate" << QStringList{};
}

void TestFilterProxyModels::alarmStates()
{
    QFETCH(bool, showOk);
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);

    // Declared before the proxy and the tester, so it is destroyed after them and neither is left
    // with a dead source.
    const auto model = energizerStates();
    AlarmStatesProxyModel proxy;
    QCOMPARE(proxy.showOk, true);
    QVERIFY(proxy.filter.isEmpty() && !proxy.nodeProxy);
    proxy.setSourceModel(model.get());
    // Attached before the settings change, so that it also watches the row removals caused by
    // filtering, not just the final state.
    QAbstractItemModelTester tester(&proxy, reporting);
    proxy.showOk = showOk;
    proxy.filter = filter;
    proxy.invalidateFilter();
    QCOMPARE(shownRows(proxy), shown);
    // An empty filter accepts any workspace, so "Main" must match in the unfiltered rows as well
    // as in those set to "Main". With "Gate" it must not.
    QCOMPARE(proxy.matchesFilter(QStringLiteral("Main")), filter.isEmpty() || filter == QLatin1String("Main"));
}

void TestFilterProxyModels::alarmStatesOverTheFlatList_data()
{
    QTest::addColumn<bool>("throughNodeProxy");
    QTest::addColumn<QStringList>("shown");

    // The flat list holds the device rows alone, so the captions carry no dashes and no site
    // appears.
    QTest::newRow("rows reach their nodes")
        << true << QStringList{"ok", "critical", "warning", "other ok", "other critical"};
    // Without the link the flat rows carry no node, so nothing says a row is disabled.
    QTest::newRow("flat rows alone")
        << false << QStringList{"ok", "critical", "disabled", "warning", "other ok", "other critical"};
}

void TestFilterProxyModels::alarmStatesOverTheFlatList()
{
    QFETCH(bool, throughNodeProxy);
    QFETCH(QStringList, shown);

    const auto model = energizerStates();
    UngroupProxyModel flat;
    flat.setSourceModel(model.get());
    AlarmStatesProxyModel proxy;
    // The link lets the filter get from a flat row to its node and read the disabled flag there.
    // It is set before the source model, so that the first filtering can already use it.
    proxy.nodeProxy = throughNodeProxy ? &flat : nullptr;
    proxy.setSourceModel(&flat);
    QAbstractItemModelTester tester(&proxy, reporting);
    QCOMPARE(shownRows(proxy), shown);
}

void TestFilterProxyModels::alarmStatesFollowTheColumnsTheyRead_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("firstColumn"); // of the refresh that follows the row's change
    QTest::addColumn<int>("lastColumn");
    QTest::addColumn<QStringList>("shown");

    // With OK rows hidden, "ok" turns critical and "critical" turns OK.
    const QStringList followed{"ok", "warning", "other ok"};
    // The outcome when the refresh names only columns the filter does not read: the rows chosen
    // before the change stay, although their stored status has changed in the meantime.
    const QStringList kept{"critical", "warning", "other critical"};
    for (const bool flat : {false, true}) {
        const QString kind = flat ? QStringLiteral("flat list, ") : QStringLiteral("tree, ");
        QTest::newRow(qPrintable(kind + "whole rows")) << flat << 0 << 11 << followed;
        QTest::newRow(qPrintable(kind + "the status column")) << flat << 1 << 1 << followed;
        // The workspace is a filter column too, so a refresh naming it makes the proxy read the
        // row again. That picks up the new status, even though column 1 was not named.
        QTest::newRow(qPrintable(kind + "the workspace column")) << flat << 10 << 10 << followed;
        // A refresh of the duration and last-try texts says the status stayed.
        QTest::newRow(qPrintable(kind + "the duration columns")) << flat << 7 << 9 << kept;
    }
}

void TestFilterProxyModels::alarmStatesFollowTheColumnsTheyRead()
{
    QFETCH(bool, flat);
    QFETCH(int, firstColumn);
    QFETCH(int, lastColumn);
    QFETCH(QStringList, shown);

    const auto model = energizerStates();
    UngroupProxyModel flatRows;
    flatRows.setSourceModel(model.get());
    AlarmStatesProxyModel proxy;
    proxy.showOk = false;
    if (flat)
        proxy.nodeProxy = &flatRows;
    // The cast gives both branches of the conditional a common type, as the two model classes do
    // not convert to each other.
    proxy.setSourceModel(flat ? static_cast<QAbstractItemModel *>(&flatRows) : model.get());
    QAbstractItemModelTester tester(&proxy, reporting);
    // Drops the site rows and the depth dashes, so one expected list serves both the tree and the
    // flat form. This works because no caption in energizerStates() contains a dash.
    const auto leafRows = [&] {
        QStringList rows = shownRows(proxy);
        rows.removeAll(QStringLiteral("North"));
        rows.removeAll(QStringLiteral("South"));
        for (QString &row : rows)
            row.remove(QLatin1Char('-'));
        return rows;
    };
    QCOMPARE(leafRows(), (QStringList{"critical", "warning", "other critical"}));

    Node *north = model->rootNode()->child(0);
    Node *south = model->rootNode()->child(1);
    // Created after the first filtering, so it records only the signals caused by the changes
    // below.
    QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
    // The status is written to the node first and announced by refreshRows() afterwards. That call
    // names the columns, and these decide whether the proxy looks at the row again.
    north->child(0)->setData(1, 2);
    model->refreshRows(north, 0, 0, firstColumn, lastColumn);
    north->child(1)->setData(1, 0);
    model->refreshRows(north, 1, 1, firstColumn, lastColumn);
    south->child(0)->setData(1, 2);
    south->child(1)->setData(1, 0);
    // Both rows of this site are announced as one range, while the two above were announced
    // singly. In the followed case a single signal must therefore bring one row in and take the
    // other out.
    model->refreshRows(south, 0, 1, firstColumn, lastColumn);
    QCOMPARE(leafRows(), shown);
    // A row kept is still told of its change, with the columns named.
    if (firstColumn == 7) {
        // Without this check the loop would pass on an empty list, and a proxy that swallowed the
        // change would go unnoticed.
        QVERIFY(!changed.isEmpty());
        for (const QList<QVariant> &change : qAsConst(changed)) {
            QCOMPARE(change.at(0).toModelIndex().column(), 7);
            QCOMPARE(change.at(1).toModelIndex().column(), 9);
        }
    }

    // Filtering anew reads every row again, whatever the last change named.
    proxy.invalidateFilter();
    QCOMPARE(leafRows(), (QStringList{"ok", "warning", "other ok"}));
}

void TestFilterProxyModels::alarmLog_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("levels"); // the level flags set, of "OWC"
    QTest::addColumn<bool>("window");    // 01.03.2024 to 02.03.2024, else the dates as constructed
    QTest::addColumn<bool>("shown");

    // The end date counts as a whole day: 23:59:59 on 02.03. is inside, and one second later is
    // outside. The first day likewise begins at 00:00:00.
    QTest::newRow("last second of the window") << "02.03.2024 23:59:59" << "" << "" << "Critical" << "OWC" << true << true;
    QTest::newRow("day after the window") << "03.03.2024 00:00:00" << "" << "" << "Critical" << "OWC" << true << false;
    QTest::newRow("first day") << "01.03.2024 00:00:00" << "" << "" << "Critical" << "OWC" << true << true;
    QTest::newRow("day before") << "29.02.2024 23:59:59" << "" << "" << "Critical" << "OWC" << true << false;
    // The rule of the stored rows: blanks may follow the time, nothing precedes it.
    QTest::newRow("blanks after the time") << "02.03.2024 10:00:00 \t" << "" << "" << "OK" << "OWC" << true << true;
    // The source "Timer" would keep an OK row visible even with OK hidden, and all level flags are
    // set as well. In this row and the malformed times below, only the time can be the reason for
    // hiding.
    QTest::newRow("blank before the time") << " 02.03.2024 10:00:00" << "Timer" << "" << "OK" << "OWC" << true
                                           << false;
    QTest::newRow("unreadable time") << "yesterday" << "Timer" << "" << "OK" << "OWC" << true << false;
    QTest::newRow("no such hour") << "02.03.2024 24:00:00" << "Timer" << "" << "OK" << "OWC" << true << false;
    QTest::newRow("no such day") << "30.02.2024 10:00:00" << "Timer" << "" << "OK" << "OWC" << true << false;
    QTest::newRow("date alone") << "02.03.2024" << "Timer" << "" << "OK" << "OWC" << true << false;
    QTest::newRow("no such minute") << "02.03.2024 10:60:00" << "Timer" << "" << "OK" << "OWC" << true << false;
    QTest::newRow("no such month") << "02.13.2024 10:00:00" << "Timer" << "" << "OK" << "OWC" << true << false;
    QTest::newRow("a letter for a digit") << "02.03.2O24 10:00:00" << "Timer" << "" << "OK" << "OWC" << true
                                          << false;
    // With the dates as constructed, which are invalid, the outcome turns round: a readable time
    // falls outside the window, while the unreadable one in the next row gets through and is
    // judged by its state alone.
    QTest::newRow("fresh: readable time hidden") << "02.03.2024 10:00:00" << "Timer" << "" << "OK" << "OWC" << false
                                                 << false;
    QTest::newRow("fresh: unreadable time passes the window") << "" << "" << "" << "Warning" << "OWC" << false << true;
    QTest::newRow("OK hidden") << "02.03.2024 10:00:00" << "" << "" << "OK" << "WC" << true << false;
    // An OK row survives a hidden OK level when its source contains "Timer" or its action contains
    // "On" or "Off". The "Off" row below has no level flag set at all and is still shown.
    QTest::newRow("OK of the timer") << "02.03.2024 10:00:00" << "Timer 3" << "" << "OK" << "WC" << true << true;
    QTest::newRow("OK of a switch on") << "02.03.2024 10:00:00" << "" << "Fence On" << "OK" << "WC" << true << true;
    QTest::newRow("OK of a switch off") << "02.03.2024 10:00:00" << "" << "Off" << "OK" << "" << true << true;
    QTest::newRow("warning hidden") << "02.03.2024 10:00:00" << "" << "" << "Warning" << "OC" << true << false;
    QTest::newRow("critical hidden") << "02.03.2024 10:00:00" << "" << "" << "Critical" << "OW" << true << false;
    QTest::newRow("critical shown") << "02.03.2024 10:00:00" << "" << "" << "Critical" << "C" << true << true;
    // These states do not depend on the three level switches, so they are tested with none of them
    // set.
    for (const char *state : {"sensor 4", "MainsFail", "Ready", "Alarm", "Maintenance", "Inactive"})
        QTest::newRow(state) << "02.03.2024 10:00:00" << "" << "" << state << "" << true << true;
    // A site's link rows carry the system's error text as their info.
    for (const char *reason : {"Link lost", "Link not established", "Link restored"})
        QTest::newRow(reason) << "02.03.2024 10:00:00" << "" << reason << "Connection refused" << "" << true << true;
    // Being independent of the level switches does not exempt a link row from the dates. All flags
    // are set here, and the day after the window still hides it.
    QTest::newRow("link row of another day") << "03.03.2024 10:00:00" << "" << "Link lost" << "Connection refused"
                                             << "OWC" << true << false;
    // All flags are on, yet nothing matches, because "timer", "on" and "ok critical" differ from
    // the known words in case. A row that fits no rule is hidden rather than shown, as is the one
    // with an empty state.
    QTest::newRow("case counts") << "02.03.2024 10:00:00" << "timer" << "on" << "ok critical" << "OWC" << true
                                 << false;
    QTest::newRow("no state") << "02.03.2024 10:00:00" << "" << "" << "" << "OWC" << true << false;
}

void TestFilterProxyModels::alarmLog()
{
    QFETCH(QString, time);
    QFETCH(QString, source);
    QFETCH(QString, action);
    QFETCH(QString, state);
    QFETCH(QString, levels);
    QFETCH(bool, window);
    QFETCH(bool, shown);

    // The proxy reads the time from column 1, the source from 3, the action from 4 and the state
    // from 5. Column 2 is left empty.
    QStandardItemModel log(0, 6);
    log.appendRow({new QStandardItem(QStringLiteral("1")), new QStandardItem(time), new QStandardItem(),
                   new QStandardItem(source), new QStandardItem(action), new QStandardItem(state)});
    AlarmLogProxyModel proxy;
    QVERIFY(!proxy.dateFrom.isValid() && !proxy.dateTo.isValid());
    QVERIFY(proxy.showOk && proxy.showWarning && proxy.showCritical);
    proxy.setSourceModel(&log);
    QAbstractItemModelTester tester(&proxy, reporting);
    if (window) {
        proxy.dateFrom = QDate(2024, 3, 1);
        proxy.dateTo = QDate(2024, 3, 2);
    }
    proxy.showOk = levels.contains('O');
    proxy.showWarning = levels.contains('W');
    proxy.showCritical = levels.contains('C');
    proxy.invalidateFilter();
    // The log has a single row, so the count alone says whether it passed.
    QCOMPARE(proxy.rowCount(), shown ? 1 : 0);
}

void TestFilterProxyModels::elementTree_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("shown");

    // Energ2 is missing even without a filter because its node is disabled. The two sensors share
    // a caption and are told apart by depth: two dashes under the unit, three under the node.
    const QStringList all{"Main", "-North", "--Energ1", "---Sector1", "---Gate", "--IOCard33", "-Fence",
                          "-Label", "-TWS", "--Sensor", "-TWNC", "--Node1", "---Sensor", "Other", "-South"};
    QTest::newRow("no flag") << "" << all;
    QTest::newRow("workspace") << "workspace Other" << QStringList{"Other", "-South"};
    QTest::newRow("workspace without match") << "workspace None" << QStringList{};
    // The workspaces stay visible whatever they contain, so "Other" remains although nothing of
    // its contents is shown. The stage "South" goes, but it stays in the fence, card and energizer
    // views.
    QTest::newRow("taut wire") << "showTautWire"
                               << QStringList{"Main", "-TWS", "--Sensor", "-TWNC", "--Node1", "---Sensor", "Other"};
    // Keeps the sector below the energizer but not the gate next to it, so the two children of
    // Energ1 are not treated alike.
    QTest::newRow("fence") << "showFence"
                           << QStringList{"Main", "-North", "--Energ1", "---Sector1", "-Fence", "Other", "-South"};
    QTest::newRow("I/O cards") << "showIOCards" << QStringList{"Main", "-North", "--IOCard33", "Other", "-South"};
    QTest::newRow("energizers") << "showEnergizers" << QStringList{"Main", "-North", "--Energ1", "Other", "-South"};
    // Stops at the devices themselves: the sectors and the sensor below them are hidden. The unit
    // TWS counts as a device here, TWNC does not.
    QTest::newRow("devices") << "showDevices"
                             << QStringList{"Main", "-North", "--Energ1", "--IOCard33", "-TWS", "Other", "-South"};
    // The flags do not add up. When several are set one of them decides alone, so Energ1 is hidden
    // here although its own flag is on.
    QTest::newRow("I/O cards before energizers")
        << "showIOCards showEnergizers" << QStringList{"Main", "-North", "--IOCard33", "Other", "-South"};
    QTest::newRow("taut wire before everything")
        << "showDevices showFence showTautWire"
        << QStringList{"Main", "-TWS", "--Sensor", "-TWNC", "--Node1", "---Sensor", "Other"};
}

void TestFilterProxyModels::elementTree()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, shown);

    TreeModel model;
    Node *root = new Node(QStringLiteral("Workspace"));
    model.setRootNode(root);
    Node *main = makeNode(QStringLiteral("Main"), NodeType::Workspace, root);
    Node *north = makeNode(QStringLiteral("North"), NodeType::Stage, main);
    Node *energizer = makeNode(QStringLiteral("Energ1"), NodeType::Energizer, north);
    makeNode(QStringLiteral("Sector1"), NodeType::Sector, energizer);
    makeNode(QStringLiteral("Gate"), NodeType::Gate, energizer);
    makeNode(QStringLiteral("Energ2"), NodeType::Energizer, north)->enabled = false;
    makeNode(QStringLiteral("IOCard33"), NodeType::IOCard, north);
    makeNode(QStringLiteral("Fence"), NodeType::Line, main);
    makeNode(QStringLiteral("Label"), NodeType::Label, main);
    // The inner call creates the unit and returns it, and the sensor is then hung below it. The
    // node controller further down is built the same way, with one more level.
    makeNode(QStringLiteral("Sensor"), NodeType::TWSensor, makeNode(QStringLiteral("TWS"), NodeType::TWSUnit, main));
    Node *twnc = makeNode(QStringLiteral("TWNC"), NodeType::TWNCUnit, main);
    makeNode(QStringLiteral("Sensor"), NodeType::TWSensor, makeNode(QStringLiteral("Node1"), NodeType::TWNode, twnc));
    Node *other = makeNode(QStringLiteral("Other"), NodeType::Workspace, root);
    makeNode(QStringLiteral("South"), NodeType::Stage, other);

    ElementTreeProxyModel proxy;
    QVERIFY(!proxy.showTautWire && !proxy.showFence && !proxy.showIOCards && !proxy.showEnergizers
            && !proxy.showDevices && proxy.workspaceFilter.isEmpty());
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&proxy, reporting);
    // Skipping empty parts turns the empty setting into an empty list. The value() calls below
    // then return an empty text for a missing word, where at() would be out of range.
    const QStringList words = setting.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    proxy.showTautWire = words.contains(QLatin1String("showTautWire"));
    proxy.showFence = words.contains(QLatin1String("showFence"));
    proxy.showIOCards = words.contains(QLatin1String("showIOCards"));
    proxy.showEnergizers = words.contains(QLatin1String("showEnergizers"));
    proxy.showDevices = words.contains(QLatin1String("showDevices"));
    if (words.value(0) == QLatin1String("workspace"))
        proxy.workspaceFilter = words.value(1);
    proxy.invalidateFilter();
    QCOMPARE(shownRows(proxy), shown);
}

void TestFilterProxyModels::sensorStates_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<QStringList>("shown");

    // The rows below the node controller, kept apart because they appear in full in both the
    // unfiltered and the "Main" result.
    const QStringList nodeRows{"--node ready", "--node alarm", "--ch2 alarm", "--ch2 not reported",
                               "--neither reported"};
    QTest::newRow("all") << QString() << true
                         << QStringList{"U1", "-ready", "-alarm", "-undefined", "U2", "-other alarm", "NC", "-Node"}
                                + nodeRows;
    QTest::newRow("workspace") << "Main" << true
                               << QStringList{"U1", "-ready", "-alarm", "-undefined", "NC", "-Node"} + nodeRows;
    // A row stays while any of its channels is not Ready.
    QTest::newRow("not ready") << QString() << false
                               << QStringList{"U1", "-alarm", "-undefined", "U2", "-other alarm", "NC", "-Node",
                                              "--node alarm", "--ch2 alarm"};
    // The controller's branch stays under "Other" too, although its row names "Main" and its node
    // "Elsewhere". The workspace filter thus takes away units such as U1 with their sensors, but
    // not this branch.
    QTest::newRow("workspace, not ready")
        << "Other" << false << QStringList{"U2", "-other alarm", "NC", "-Node", "--node alarm", "--ch2 alarm"};
}

void TestFilterProxyModels::sensorStates()
{
    QFETCH(QString, filter);
    QFETCH(bool, showAll);
    QFETCH(QStringList, shown);

    TreeModel model;
    Node *root = new Node(QStringLiteral("Name"));
    root->columns = {QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Workplace"),
                     QStringLiteral("WorkplaceID")};
    model.setRootNode(root);
    // Sensor cells hold the enumeration value itself inside the variant, while the unit and node
    // rows built below hold plain numbers.
    const auto state = [](int value) { return QVariant::fromValue(Velkor::SensorState(value)); };
    auto sensor = [&state](const QString &caption, int value, Node *parent) {
        return makeNode(caption, NodeType::TWSensor, parent, {state(value), QString(), QString()});
    };
    // A node controller's sensor: one state per channel.
    auto channels = [&state](const QString &caption, int ch1, int ch2, Node *parent) {
        return makeNode(caption, NodeType::TWSensor, parent, {state(ch1), state(ch2), QString()});
    };
    // A unit has its workspace name in column 2, the controller further down has it in column 3.
    // In a controller's sensor rows column 2 holds the state of the second channel instead.
    Node *main = makeNode(QStringLiteral("U1"), NodeType::TWSUnit, root, {0, QStringLiteral("Main"), 1});
    sensor(QStringLiteral("ready"), 1, main);
    sensor(QStringLiteral("alarm"), 2, main);
    sensor(QStringLiteral("undefined"), 0, main);
    // In alarm, and so visible by its state, but missing from every expected list, even with all
    // states shown.
    sensor(QStringLiteral("disabled"), 2, main)->enabled = false;
    Node *other = makeNode(QStringLiteral("U2"), NodeType::TWSUnit, root, {0, QStringLiteral("Other"), 2});
    sensor(QStringLiteral("other alarm"), 2, other);
    Node *controller = makeNode(QStringLiteral("NC"), NodeType::TWNCUnit, root, {0, 0, QStringLiteral("Main")});
    Node *node = makeNode(QStringLiteral("Node"), NodeType::TWNode, controller, {0, QStringLiteral("Elsewhere"), 0});
    sensor(QStringLiteral("node ready"), 1, node);
    sensor(QStringLiteral("node alarm"), 2, node);
    channels(QStringLiteral("ch2 alarm"), 1, 2, node);
    // The node's last record reports four sensors on channel 1, three on channel 2:
    // what it does not report shows no state, whatever was last shown there.
    channels(QStringLiteral("ch2 not reported"), 1, 4, node);
    channels(QStringLiteral("neither reported"), 4, 4, node);
    // The counts sit at index 8 for channel 1 and index 9 for channel 2. The third sensor is still
    // within the 3 of channel 2, which is why "ch2 alarm" stays when only rows that are not Ready
    // are wanted.
    node->deviceData = {5, 0, 0, 0, 0, 0, 0, 0, 4, 3};
    node->hasData = true;

    SensorStatesProxyModel proxy;
    QVERIFY(proxy.filter.isEmpty() && proxy.showAll);
    proxy.setSourceModel(&model);
    QAbstractItemModelTester tester(&proxy, reporting);
    proxy.filter = filter;
    proxy.showAll = showAll;
    proxy.invalidateFilter();
    QCOMPARE(shownRows(proxy), shown);
}

QTEST_MAIN(TestFilterProxyModels)
#include "tst_filterproxymodels.moc"
