#include "PdfTools.h"
#include "TestSupport.h"
#include "WaitLimits.h"
#include "base/alarmlog/AlarmLogModel.h"
#include "base/database/AppDatabase.h"
#include "base/diagnostics/Clock.h"
#include "base/model/StationAlarmRow.h"
#include "base/model/ViewportModel.h"
#include "gui/logs/AlarmLogWidget.h"
#include "gui/platform/report/ReportPreview.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(StationAlarmRow)

namespace {

// The station's clock, set by the test.
const QDateTime now(QDate(2024, 3, 3), QTime(9, 5, 7));

// A row another run of the station stored, under the texts of `row`.
bool storeEarlier(const StationAlarmRow &row)
{
    QSqlQuery query;
    query.prepare(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES (?, ?, ?, ?, ?)"));
    for (const QString &value : {QStringLiteral("03.03.2024 08:00:00 "), row.site, row.source, row.reason, row.info})
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning().noquote() << query.lastError().text();
    return false;
}

// The reasons and infos the panel's model holds, top first, each as "reason | info".
QStringList shownRows(const AlarmLogWidget &widget)
{
    const QAbstractItemModel *model = widget.tableModel();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto text = [&](int column) { return model->index(row, column).data().toString(); };
        const auto read = [&] { return model->index(row, AlarmLogModel::KeyColumn).data().isValid(); };
        if (!read() && !QTest::qWaitFor(read, WaitLimit::databaseReadMs))
            return rows;
        rows << text(AlarmLogModel::ReasonColumn) + QStringLiteral(" | ") + text(AlarmLogModel::InfoColumn);
    }
    return rows;
}

bool readingDone(const AlarmLogWidget &widget)
{
    const AlarmLogModel *model = widget.tableModel();
    return !model->isReading() && !model->isCounting();
}

} // namespace

// The rows the station writes about itself are shown and printed whatever the
// level buttons say and whatever their texts hold, as a site's link rows are: the
// one written now and the one an earlier run stored.
class TestStationAlarmRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shownAndPrintedAtEveryLevel_data();
    void shownAndPrintedAtEveryLevel();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

void TestStationAlarmRows::initTestCase()
{
    Clock::setSource([] { return now; });
}

void TestStationAlarmRows::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/AlarmLogReport.xml")));
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestStationAlarmRows::cleanup()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestStationAlarmRows::shownAndPrintedAtEveryLevel_data()
{
    QTest::addColumn<StationAlarmRow>("row");
    QTest::addColumn<bool>("levelsOn");

    // Texts that hold none of the words a site's rows pass by.
    const QList<QPair<const char *, StationAlarmRow>> rows{
        {"database lost", StationAlarmRow::databaseLost(QStringLiteral("velkor.db was deleted under the station"))},
        {"database back", StationAlarmRow::databaseBack(QStringLiteral("/home/station/velkor.db"))},
        {"files set aside at the start",
         StationAlarmRow::setAsideAtStart(QStringLiteral("velkor.db-wal was set aside as velkor.db-wal.foreign-1"))},
        {"conditions from a fallback", StationAlarmRow::conditionFallback(QStringLiteral("defaults file"))},
    };
    for (const auto &[name, row] : rows) {
        QTest::addRow("%s, every level off", name) << row << false;
        QTest::addRow("%s, every level on", name) << row << true;
    }
}

void TestStationAlarmRows::shownAndPrintedAtEveryLevel()
{
    QFETCH(StationAlarmRow, row);
    QFETCH(bool, levelsOn);
    QCOMPARE(row.site, QStringLiteral("Station"));
    QVERIFY(storeEarlier(row));
    // A site's row that only its level passes: it tells that the buttons took effect.
    QSqlQuery query;
    QVERIFY(query.exec(QStringLiteral("INSERT INTO logAlarm (datetime, site, source, reason, info) VALUES "
                                      "('03.03.2024 07:00:00 ', 'North', 'Energ1', 'Fence1', 'Warning')")));

    AlarmLogWidget widget;
    if (!levelsOn) {
        for (const char *name : {"btnOK", "btnWaring", "btnCritical"})
            widget.findChild<QToolButton *>(QLatin1String(name))->click();
    }
    widget.addRecord(row.site, row.source, row.reason, row.info);
    QTRY_VERIFY_WITH_TIMEOUT(readingDone(widget), WaitLimit::databaseReadMs);

    const QString shown = row.reason + QStringLiteral(" | ") + row.info;
    QStringList expected{shown, shown};
    if (levelsOn)
        expected << QStringLiteral("Fence1 | Warning");
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(widget), expected, WaitLimit::databaseReadMs);

    const QString pdf = m_dir->file(QStringLiteral("alarms.pdf"));
    ReportPreview::Script preview(pdf);
    widget.findChild<QToolButton *>(QStringLiteral("btnPrintPreview"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(preview.shown().size(), 1, WaitLimit::printMs);
    const QString printed = PdfTools::pageTexts(pdf).join(QLatin1Char('\n'));
    QCOMPARE(printed.count(row.reason), 2);
    QCOMPARE(printed.contains(QStringLiteral("Energ1")), levelsOn);
}

QTEST_MAIN(TestStationAlarmRows)
#include "tst_stationalarmrows.moc"
