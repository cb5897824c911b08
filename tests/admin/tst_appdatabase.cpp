/*
 * Checks AppDatabase::open() on real database files in a temporary folder: that it opens the very
 * file named, also when the path holds blanks, URI characters or non-ASCII letters, and that it
 * restores a missing index. open() returns a text, and an empty one stands for success. Queries
 * sit in blocks of their own so that they are gone before their connection is closed.
 */
#include "admin/AppDatabase.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

class TestAppDatabase : public QObject
{
    Q_OBJECT

private slots:
    void opensWhereverItIsInstalled_data();
    void opensWhereverItIsInstalled();
    void keptDatabaseGetsTheLaterIndexes();
};

void TestAppDatabase::opensWhereverItIsInstalled_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "station";
    QTest::newRow("blanks") << "Velkor Palisor 2";
    // Characters that mean something in a URI must stay part of the file name.
    QTest::newRow("URI characters") << "a#b?c=d&e%20f";
    QTest::newRow("non-ASCII") << "Stationsüberwachung";
}

void TestAppDatabase::opensWhereverItIsInstalled()
{
    QFETCH(QString, folder);
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString path = dir.file(folder + QStringLiteral("/velkor.db"));
    QVERIFY(QFile::rename(dir.file(QStringLiteral("velkor.db")), path));

    QCOMPARE(AppDatabase::open(path), QString());
    {
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("INSERT INTO logAlarm (site) VALUES ('written')")));
    }
    AppDatabase::close();

    // The row landed in that file, and no other file was made beside it.
    QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    // A second connection with the plain file name and no URI option takes the path literally,
    // independent of how open() treats it.
    check.setDatabaseName(path);
    QVERIFY(check.open());
    {
        QSqlQuery query(check);
        QVERIFY(query.exec(QStringLiteral("SELECT site FROM logAlarm")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("written"));
    }
    // This handle lives outside the block, so it is emptied by hand before its connection goes.
    check = QSqlDatabase();
    AppDatabase::close(QStringLiteral("check"));
    // The database sits in the subfolder, so a file here would come from a misread path: with
    // "a#b..." cut at the "#", SQLite would create "a".
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestAppDatabase::keptDatabaseGetsTheLaterIndexes()
{
    TempAppDir dir;
    QVERIFY(dir.installDatabase());
    const QString path = dir.file(QStringLiteral("velkor.db"));
    const QString indexQuery =
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'logVoltage_site_summary'");
    {
        QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        older.setDatabaseName(path);
        QVERIFY(older.open());
        QSqlQuery query(older);
        // DROP INDEX without IF EXISTS fails when the index is absent, so this also proves that
        // the installed database had it.
        QVERIFY(query.exec(QStringLiteral("DROP INDEX logVoltage_site_summary")));
    }
    AppDatabase::close(QStringLiteral("older"));

    QCOMPARE(AppDatabase::open(path), QString());
    {
        QSqlQuery query;
        QVERIFY(query.exec(indexQuery));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
    AppDatabase::close();
}

QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_appdatabase.moc"
