#include "TestSupport.h"
#include "base/admin/AppDatabase.h"
#include "base/services/AlarmLogStore.h"
#include "base/services/Clock.h"
#include "base/services/PendingRows.h"
#include "gui/logs/LogStorageStatus.h"

#include <QFile>
#include <QtTest>

#include <memory>

// The status bar's word on the journals of the logs says what is true of them: a
// damaged line moved aside, one left in place as its damaged file is refused, a
// journal refused; never that rows wait when every row is stored.
namespace {

enum Folder { DamagedMoved, DamagedFileLink, JournalLink };

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestLogStorageStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saysWhatBecameOfTheJournal_data();
    void saysWhatBecameOfTheJournal();

private:
    std::unique_ptr<TempAppDir> m_dir;
};

void TestLogStorageStatus::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
}

void TestLogStorageStatus::cleanup()
{
    AppDatabase::close();
    m_dir.reset();
}

void TestLogStorageStatus::saysWhatBecameOfTheJournal_data()
{
    QTest::addColumn<int>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    QTest::newRow("damaged line moved") << int(DamagedMoved) << QStringLiteral("1 damaged log line(s) set aside")
                                        << QStringLiteral("velkor.db.logAlarm.pending.damaged");
    QTest::newRow("damaged file a link") << int(DamagedFileLink)
                                         << QStringLiteral("1 damaged log line(s) left in place")
                                         << QStringLiteral("velkor.db.logAlarm.pending (");
    QTest::newRow("journal a link") << int(JournalLink) << QStringLiteral("1 log journal(s) refused")
                                    << QStringLiteral("velkor.db.logAlarm.pending is a symbolic link");
}

void TestLogStorageStatus::saysWhatBecameOfTheJournal()
{
    QFETCH(int, folder);
    QFETCH(QString, text);
    QFETCH(QString, tip);
    const QString journal = m_dir->file(QStringLiteral("velkor.db.logAlarm.pending"));
    const QString elsewhere = m_dir->file(QStringLiteral("elsewhere"));
    const QByteArray lines = R"(["02.03.2024 10:00:00 ","North","Energ1","Fence1 Alarm","Critical"])"
                             "\n[\"only\",\"two\"]\n";
    QVERIFY(writeFile(elsewhere, lines));
    if (folder == JournalLink)
        QVERIFY(QFile::link(elsewhere, journal));
    else
        QVERIFY(writeFile(journal, lines));
    if (folder == DamagedFileLink)
        QVERIFY(QFile::link(elsewhere, journal + QStringLiteral(".damaged")));

    AlarmLogStore alarms;
    LogStorageStatus status;
    status.watch(alarms.pendingRows());
    QTRY_VERIFY(!alarms.pendingRows()->isReplaying());
    QVERIFY(!status.isHidden());
    QCOMPARE(status.text(), text);
    QVERIFY2(status.toolTip().contains(tip), qPrintable(status.toolTip()));
}

QTEST_MAIN(TestLogStorageStatus)
#include "tst_logstoragestatus.moc"
