#include "ControllerSimulator.h"
#include "TestSupport.h"
#include "WorkspaceFileStation.h"

#include "base/diagnostics/Clock.h"
#include "gui/app/MainWindow.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace WorkspaceFiles;

namespace {

// The voltage samples stored per site address, marker rows left out.
QMap<QString, int> samplesPerSite()
{
    QMap<QString, int> samples;
    QSqlQuery query;
    if (!query.exec(QStringLiteral("SELECT orn, count(*) FROM logVoltage WHERE energizer_no > 0 GROUP BY orn")))
        return samples;
    while (query.next())
        samples.insert(query.value(0).toString(), query.value(1).toInt());
    return samples;
}

} // namespace

// The run command's demo workspace against controller simulators on its sites'
// addresses, as the run command starts them.
class TestDemoSites : public WorkspaceFileStation
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void eachSiteKeepsAVoltageHistoryOfItsOwn();
};

void TestDemoSites::initTestCase()
{
    startSuite();
    QVERIFY2(ControllerSimulator::isBuilt(), "controller simulator not built");
    // Every reading is sampled, not those of a minute's window every few minutes.
    Intervals intervals;
    intervals.voltageWindowMinSecs = 0;
    intervals.voltageWindowMaxSecs = 1000000;
    Intervals::setCurrent(intervals);
}

void TestDemoSites::cleanupTestCase()
{
    Intervals::setCurrent(Intervals());
    endSuite();
}

// The station keeps a site's voltage history by its address: each energizer site
// of the demo stands on an address of its own, so that none mixes its samples
// with another's.
void TestDemoSites::eachSiteKeepsAVoltageHistoryOfItsOwn()
{
    const QString source = TestSupport::sourceDir() + QStringLiteral("/resources/demo/VelkorDemo.xml");
    QString demo = QString::fromUtf8(readAll(source));
    // Each site's simulator on the site's address, at a free port the file is given.
    const QRegularExpression siteElement(QStringLiteral("<Item [^>]*itemType=\"TalvikOrn\"[^>]*>"));
    const QRegularExpression ipAttribute(QStringLiteral(" IP=\"([0-9.]+)\""));
    const QRegularExpression portAttribute(QStringLiteral(" Port=\"\\d+\""));
    std::vector<std::unique_ptr<ControllerSimulator>> simulators;
    QStringList addresses;
    for (auto found = siteElement.globalMatch(demo); found.hasNext();) {
        const QString site = found.next().captured(0);
        const QString host = ipAttribute.match(site).captured(1);
        simulators.push_back(std::make_unique<ControllerSimulator>(
            QStringList{"--kind", "qx5", "--address", host, "--push-ms", "300"}));
        QVERIFY2(simulators.back()->port() > 0, qPrintable(host));
        addresses << host;
        QString moved = site;
        moved.replace(portAttribute, QStringLiteral(" Port=\"%1\"").arg(simulators.back()->port()));
        demo.replace(site, moved);
    }
    QCOMPARE(addresses.size(), 3);
    QCOMPARE(QSet<QString>(addresses.cbegin(), addresses.cend()).size(), 3);
    QVERIFY(writeAll(path("demo.xml"), demo.toUtf8()));

    buildWindow();
    QVERIFY(openFile(path("demo.xml")));
    const auto everySiteSampled = [&addresses] {
        const QMap<QString, int> samples = samplesPerSite();
        return std::all_of(addresses.cbegin(), addresses.cend(),
                           [&samples](const QString &address) { return samples.value(address) > 0; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(everySiteSampled(), 60000);
    QStringList sampled = samplesPerSite().keys();
    addresses.sort();
    QCOMPARE(sampled, addresses);
}

QTEST_MAIN(TestDemoSites)
#include "tst_demosites.moc"
