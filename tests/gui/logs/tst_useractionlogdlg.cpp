#include "base/database/AppDatabase.h"
#include "base/database/DatabaseFileWatch.h"
#include "base/database/DatabaseRescue.h"
#include "base/logtables/LogRetention.h"
#include "base/settings/Configuration.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/platform/report/ReportPreview.h"
#include "gui/printing/PdfSaves.h"
#include "gui/session/CurrentUser.h"
#include "gui/session/RightsGate.h"
#include "gui/stationwindows/Prompt.h"

#include "AuditRows.h"
#include "DialogSteps.h"
#include "FormParts.h"
#include "PdfTools.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The user-action log's window over a real database: its form, the clear question,
// its non-modal showing and its printed report.
class TestUserActionLogDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void showLogLeavesOtherWindowsUsable();
    void opensWithTheKeyboardOnTheRows();
    void opensShowingItsColumnsAndKeepsTheUsersSize();
    void reportHoldsEveryRowInTheViewOrder();
    void reportHoldsTheRowsOfItsStart();
    void failedCountPrintsNothing_data();
    void failedCountPrintsNothing();
    void printPathReachesNoFileChooserThatChangesFiles();
    void pdfNeverReplacesAFileOfTheStation();
    void everyPdfSaveIsOnRecord_data();
    void everyPdfSaveIsOnRecord();
    void midnightTickUsesTheStoredSettings();

private:
    static int storedRows();

    std::unique_ptr<TempAppDir> m_dir;
    QDateTime m_now = QDateTime(QDate(2026, 12, 14), QTime(8, 0, 1));
    // Asked by the windows before their effects; no lock, refusals only shown.
    const RightsGate m_rights;
};

void TestUserActionLogDlg::initTestCase()
{
    Q_INIT_RESOURCE(icons);
}

void TestUserActionLogDlg::init()
{
    m_dir = std::make_unique<TempAppDir>();
    QVERIFY(m_dir->installDatabase());
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/UserActionLogReport.xml")));
    QCOMPARE(AppDatabase::open(m_dir->file(QStringLiteral("velkor.db"))), QString());
    Clock::setSource([this] { return m_now; });
}

void TestUserActionLogDlg::cleanup()
{
    Clock::setSource({});
    Clock::setBootSource({});
    Clock::setMonotonicSource({});
    AppDatabase::close();
    m_dir.reset();
}

int TestUserActionLogDlg::storedRows()
{
    QSqlQuery query(QStringLiteral("SELECT count(*) FROM logUserAction"));
    return query.next() ? query.value(0).toInt() : -1;
}

void TestUserActionLogDlg::form()
{
    QWidget window;
    UserActionLogDlg dialog(m_rights, &window);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("User action log"));
    QCOMPARE(dialog.size(), QSize(826, 378));
    QVERIFY(!dialog.windowIcon().isNull());
    QCOMPARE(dialog.btnClear, part<QToolButton>(dialog, "btnClear"));
    for (const auto &[name, tip] : {std::pair{"btnClear", "Clear log"}, std::pair{"btnPrintPreview", "Print preview"}}) {
        const QToolButton *button = part<QToolButton>(dialog, name);
        QCOMPARE(button->toolTip(), QString::fromLatin1(tip));
        QCOMPARE(button->text(), QStringLiteral("..."));
        QVERIFY(button->autoRaise());
        QVERIFY(!button->icon().isNull());
    }
    QCOMPARE(part<QPushButton>(dialog, "btnClose")->text(), QStringLiteral("Close"));

    const QTableView *table = part<QTableView>(dialog, "tableLog");
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(table->alternatingRowColors());
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(table->isSortingEnabled());
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), 20);
    QVERIFY(table->isColumnHidden(0));
    QStringList captions;
    for (int column = 1; column <= 4; ++column)
        captions << table->model()->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(captions, QStringList({"Date/Time", "User", "Subject", "Info"}));
    QAbstractItemModelTester tester(table->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester logTester(dialog.log()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    // Rows arrive through the slots the window connects, newest first in the view.
    dialog.setUserName(QStringLiteral("Installer"));
    dialog.resize(826, 378);
    dialog.show();
    dialog.addRecord(QStringLiteral("Application"), QStringLiteral("Application start"));
    dialog.addRecordList({{QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm Energ1 is confirmed")}});
    QTRY_COMPARE(table->model()->rowCount(), 2);
    QCOMPARE(dialog.log()->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 4).data().toString(), QStringLiteral("Alarm Energ1 is confirmed"));
    QCOMPARE(table->model()->index(1, 2).data().toString(), QStringLiteral("Installer"));
}

// The keyboard lands on the rows at every opening, never on the button that empties
// the log.
void TestUserActionLogDlg::opensWithTheKeyboardOnTheRows()
{
    QWidget window;
    UserActionLogDlg dialog(m_rights, &window);
    window.show();
    const QTableView *table = part<QTableView>(dialog, "tableLog");
    dialog.showLog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.focusWidget(), table);
    dialog.btnClear->setFocus();
    dialog.hide();
    dialog.showLog();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.focusWidget(), table);
}

void TestUserActionLogDlg::clearAsksFirst_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("answer");
    // The database refuses to delete the rows.
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("infosLeft");
    QTest::addColumn<QStringList>("shown");
    const QString question = QStringLiteral("Realy clear all log?");
    QTest::newRow("No") << int(Installer) << int(QMessageBox::No) << false << QStringList{"one", "two"}
                        << QStringList{question};
    QTest::newRow("Yes") << int(Installer) << int(QMessageBox::Yes) << false << QStringList{"Clear user action log"}
                         << QStringList{question};
    // A Clear that failed says so on record and to the user, and loses no row.
    QTest::newRow("Yes, refused by the database")
        << int(Installer) << int(QMessageBox::Yes) << true
        << QStringList{"one", "two", "Clear user action log: failed, the database refused it (audit kept)"}
        << QStringList{question, "The user-action log was not cleared: the database refused it (audit kept)."};
    // Without the right, a Clear that was reached all the same asks nothing.
    QTest::newRow("Yes, without the right") << int(Operator) << int(QMessageBox::Yes) << false
                                            << QStringList{"one", "two"}
                                            << QStringList{"You have no right to clear the user-action log."};
}

void TestUserActionLogDlg::clearAsksFirst()
{
    QFETCH(int, role);
    QFETCH(int, answer);
    QFETCH(bool, refused);
    QFETCH(QStringList, infosLeft);
    QFETCH(QStringList, shown);
    QSqlQuery account;
    account.prepare(QStringLiteral("INSERT INTO users (\"user\", password, active, role_id, role_text)"
                                   " VALUES ('clerk', 'not a hash', 1, ?, '')"));
    account.addBindValue(role);
    QVERIFY(account.exec());
    QSqlQuery keeper;
    // A real refusal of the delete, on whichever connection: SQLite aborts it; new
    // rows are still taken.
    if (refused)
        QVERIFY(keeper.exec(QStringLiteral("CREATE TRIGGER keepAudit BEFORE DELETE ON logUserAction"
                                           " BEGIN SELECT RAISE(ABORT, 'audit kept'); END")));
    currentUserName = QStringLiteral("clerk");
    UserActionLogDlg dialog(m_rights);
    dialog.setUserName(QStringLiteral("Installer"));
    dialog.addRecord(QStringLiteral("Application"), QStringLiteral("one"));
    dialog.addRecord(QStringLiteral("Application"), QStringLiteral("two"));
    // Stored, as the operator's turn to the button lets them be.
    QVERIFY(AuditRows::waitUntilStored(*dialog.log()));
    QAbstractItemModelTester tester(dialog.log()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

    Prompt::Script prompts;
    prompts.answer(QMessageBox::StandardButton(answer));
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Clean-up of logUserAction failed:")));
    dialog.btnClear->click();
    currentUserName.clear();
    // The clean-up answers from the writer's thread; its failure is said then.
    QVERIFY(AuditRows::waitUntilStored(*dialog.log()));
    QStringList texts;
    for (const Prompt::Shown &each : prompts.shown())
        texts << each.text;
    QCOMPARE(texts, shown);
    QCOMPARE(prompts.shown().first().title, QStringLiteral("Warning"));

    QStringList infos;
    QSqlQuery query(QStringLiteral("SELECT info FROM logUserAction ORDER BY \"key\""));
    while (query.next())
        infos << query.value(0).toString();
    QCOMPARE(infos, infosLeft);
    const AlarmLogModel *rows = dialog.log()->model();
    QTRY_VERIFY_WITH_TIMEOUT(!rows->isReading() && !rows->isCounting(), WaitLimit::databaseReadMs);
    QCOMPARE(rows->rowCount(), infosLeft.size());
}

void TestUserActionLogDlg::showLogLeavesOtherWindowsUsable()
{
    QWidget window;
    UserActionLogDlg dialog(m_rights, &window);
    for (int showing = 0; showing < 2; ++showing) {
        // Shown without a loop of its own: the caller goes on at once.
        dialog.showLog();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowModality(), Qt::NonModal);
        // Asked again while shown, it stays the one window.
        dialog.showLog();
        QVERIFY(dialog.isVisible());
        part<QPushButton>(dialog, "btnClose")->click();
        QVERIFY(!dialog.isVisible());
    }
}

// The log opens tall, every column wide enough for its texts within the screen;
// the size the user then gives it is the one it opens with again, also after a
// restart of the station.
void TestUserActionLogDlg::opensShowingItsColumnsAndKeepsTheUsersSize()
{
    QWidget window;
    const QSize userSize(700, 430);
    {
        UserActionLogDlg dialog(m_rights, &window);
        // Texts the test screen (800 x 600) has room for, which the form's own
        // column widths cut.
        dialog.setUserName(QStringLiteral("Supervisor"));
        dialog.addRecord(QStringLiteral("WorkspaceChange"), QStringLiteral("North saved"));
        dialog.addRecord(QStringLiteral("ConfirmAlarm"), QStringLiteral("Alarm of Yard confirmed"));
        const QTableView *table = part<QTableView>(dialog, "tableLog");
        // Public on the item view, protected on the table view.
        const QAbstractItemView *view = table;
        QSize opened;
        QStringList cut;
        QTimer::singleShot(0, &dialog, [&] {
            opened = dialog.size();
            for (int column = 1; column < table->model()->columnCount(); ++column) {
                if (!table->isColumnHidden(column) && table->columnWidth(column) < view->sizeHintForColumn(column))
                    cut << table->model()->headerData(column, Qt::Horizontal).toString();
            }
            dialog.resize(userSize);
            part<QPushButton>(dialog, "btnClose")->click();
        });
        dialog.showLog();
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        const QSize screen = window.screen()->availableGeometry().size();
        QVERIFY2(opened.height() >= qMin(500, screen.height() * 9 / 10), qPrintable(QString::number(opened.height())));
        QVERIFY(opened.width() <= screen.width() && opened.height() <= screen.height());

        QTimer::singleShot(0, &dialog, [&] {
            opened = dialog.size();
            dialog.reject();
        });
        dialog.showLog();
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(opened, userSize);
    }
    UserActionLogDlg restarted(m_rights, &window);
    QSize opened;
    QTimer::singleShot(0, &restarted, [&] {
        opened = restarted.size();
        restarted.reject();
    });
    restarted.showLog();
    QTRY_VERIFY(!restarted.isVisible());
    QCOMPARE(opened, userSize);
}

void TestUserActionLogDlg::reportHoldsEveryRowInTheViewOrder()
{
    // More rows than the table reads at once, sorted by the operator on Subject:
    // the report holds them all, in the view's order.
    UserActionLogDlg dialog(m_rights);
    dialog.setUserName(QStringLiteral("Operator"));
    ActionMsgList rows;
    for (int i = 0; i < 300; ++i)
        rows.append({QStringLiteral("Subject%1").arg(299 - i, 3, 10, QLatin1Char('0')), QStringLiteral("row %1").arg(i)});
    dialog.addRecordList(rows);
    QVERIFY(AuditRows::waitUntilStored(*dialog.log()));
    QCOMPARE(storedRows(), 300);
    auto *table = part<QTableView>(dialog, "tableLog");
    table->sortByColumn(3, Qt::AscendingOrder);

    const QString pdf = m_dir->file(QStringLiteral("actions.pdf"));
    ReportPreview::Script preview(pdf);
    part<QToolButton>(dialog, "btnPrintPreview")->click();
    // The report starts on a later turn of the event loop.
    QVERIFY(preview.shown().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(preview.shown().size(), 1, WaitLimit::printMs);
    QVERIFY(preview.shown().first().pages > 1);

    const QString text = PdfTools::pageTexts(pdf).join(QLatin1Char('\n'));
    int previous = -1;
    for (int subject = 0; subject < 300; ++subject) {
        const QString token = QStringLiteral("Subject%1").arg(subject, 3, 10, QLatin1Char('0'));
        const int at = text.indexOf(token);
        QVERIFY2(at > previous, qPrintable(token));
        previous = at;
    }
    QCOMPARE(text.count(QStringLiteral("14.12.2026 08:00:01")), 300);
    QCOMPARE(text.count(QStringLiteral("Operator")), 300);
    QVERIFY(PdfTools::writePagePng(pdf, 1, PdfTools::pictureFolder() + QStringLiteral("/UserActionLogDlg.png")));
}

// A line written while the preview is open (the station writes them all the time)
// makes the log read its table afresh, newest first: the report still holds the
// rows of the moment it was asked for, each once and in their order, however many
// of its pages are laid out after the line came.
void TestUserActionLogDlg::reportHoldsTheRowsOfItsStart()
{
    UserActionLogDlg dialog(m_rights);
    dialog.setUserName(QStringLiteral("Operator"));
    const int count = 600;
    ActionMsgList rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("Subject"), QStringLiteral("row %1").arg(i, 3, 10, QLatin1Char('0'))});
    dialog.addRecordList(rows);
    QVERIFY(AuditRows::waitUntilStored(*dialog.log()));
    QCOMPARE(storedRows(), count);
    QTemporaryDir outside;
    const QString pdf = outside.filePath(QStringLiteral("pinned.pdf"));
    Prompt::Script script;
    script.answer(pdf);
    int laterRows = -1;
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        dialog.addRecord(QStringLiteral("Late"), QStringLiteral("written while shown"));
        dialog.log()->flush();
        laterRows = storedRows();
        QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf"));
    });
    part<QToolButton>(dialog, "btnPrintPreview")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!script.shown().isEmpty(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(part<QToolButton>(dialog, "btnPrintPreview")->isEnabled(), WaitLimit::printMs);

    QCOMPARE(laterRows, count + 1);
    const QString text = PdfTools::pageTexts(pdf).join(QLatin1Char('\n'));
    QVERIFY(!text.contains(QLatin1String("written while shown")));
    int previous = text.size();
    // Newest first, as the view showed them when the print was asked for.
    for (int i = 0; i < count; ++i) {
        const QString token = QStringLiteral("row %1").arg(i, 3, 10, QLatin1Char('0'));
        QCOMPARE(text.count(token), 1);
        const int at = text.indexOf(token);
        QVERIFY2(at < previous, qPrintable(token));
        previous = at;
    }
}

// A print whose rows the database cannot count (the table taken away by another
// program) says so and prints nothing: an empty report would read as an empty log.
void TestUserActionLogDlg::failedCountPrintsNothing_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("said");
    QTest::newRow("table taken away") << false << "could not be counted";
    // A file gone is no lock: the refusal says where the history went.
    QTest::newRow("database deleted") << true << "database file is gone";
}

void TestUserActionLogDlg::failedCountPrintsNothing()
{
    QFETCH(bool, deleted);
    QFETCH(QString, said);
    UserActionLogDlg dialog(m_rights);
    dialog.addRecord(QStringLiteral("Test"), QStringLiteral("a line to print"));
    if (deleted) {
        QVERIFY(AuditRows::waitUntilStored(*dialog.log()));
        QVERIFY(QFile::remove(m_dir->file(QStringLiteral("velkor.db"))));
        DatabaseFileWatch *watch = DatabaseFileWatch::of(QSqlDatabase::database());
        QVERIFY(watch && !watch->check());
        // Once the history is copied beside the file: the refusal names the copy.
        QTRY_VERIFY_WITH_TIMEOUT(watch->problem().contains(QLatin1String("was copied to")), WaitLimit::databaseReadMs);
        QCOMPARE(DatabaseRescue::copiesBeside(m_dir->file(QStringLiteral("velkor.db"))).size(), 1);
        said += QStringLiteral(". Nothing is printed. ") + watch->problem();
    } else {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(m_dir->file(QStringLiteral("velkor.db")));
        QVERIFY(other.open());
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ALTER TABLE logUserAction RENAME TO elsewhere")));
        other.close();
    }
    if (QSqlDatabase::contains(QStringLiteral("other")))
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    const QString pdf = m_dir->file(QStringLiteral("actions.pdf"));
    ReportPreview::Script preview(pdf);
    Prompt::Script prompts;
    auto *print = part<QToolButton>(dialog, "btnPrintPreview");
    print->click();
    QVERIFY(!print->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(prompts.shown().size(), 1, WaitLimit::databaseReadMs);
    QCOMPARE(prompts.shown().first().kind, Prompt::Kind::Warning);
    QVERIFY2(prompts.shown().first().text.contains(said), qPrintable(prompts.shown().first().text));
    QVERIFY(print->isEnabled());
    QVERIFY(preview.shown().isEmpty());
    QVERIFY(!QFile::exists(pdf));
}

// The log is shown to everyone, and so is its print preview: nothing reached from it
// may touch a file. Its print dialog has no "Print to File", and the PDF goes through
// the station's own save dialog, which can neither delete, rename nor make folders.
void TestUserActionLogDlg::printPathReachesNoFileChooserThatChangesFiles()
{
    UserActionLogDlg dialog(m_rights);
    dialog.setUserName(QStringLiteral("Operator"));
    dialog.addRecord(QStringLiteral("Test"), QStringLiteral("a line to print"));
    // Outside the station's folder, where no PDF is saved.
    QTemporaryDir outside;
    const QString pdf = outside.filePath(QStringLiteral("printed.pdf"));
    bool printDialogSeen = false;
    bool printToFile = true;
    QStringList printerEntries;
    QVariantMap chooser;
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        auto *print = preview.findChild<QAction *>(QStringLiteral("print"));
        auto *savePdf = preview.findChild<QAction *>(QStringLiteral("savePdf"));
        QVERIFY(print && savePdf);
        DialogSteps::whenShown("QPrintDialog", [&](QDialog &printDialog) {
            printDialogSeen = true;
            printToFile = static_cast<QPrintDialog &>(printDialog).isOptionEnabled(QAbstractPrintDialog::PrintToFile);
            for (const QComboBox *combo : printDialog.findChildren<QComboBox *>()) {
                for (int entry = 0; entry < combo->count(); ++entry)
                    printerEntries << combo->itemText(entry);
            }
        });
        print->trigger();
        DialogSteps::whenShown("QFileDialog", [&](QDialog &shown) {
            auto &files = static_cast<QFileDialog &>(shown);
            chooser["read-only"] = files.testOption(QFileDialog::ReadOnly);
            chooser["the station's own"] = files.testOption(QFileDialog::DontUseNativeDialog);
            for (const char *name : {"qt_delete_action", "qt_rename_action", "qt_new_folder_action"}) {
                const auto *action = files.findChild<QAction *>(QLatin1String(name));
                chooser[QLatin1String(name)] = action && action->isEnabled();
            }
            // The context menu offers "New Folder" as long as its button is shown.
            const auto *newFolder = files.findChild<QWidget *>(QStringLiteral("newFolderButton"));
            chooser["new folder button"] = newFolder && newFolder->isVisible();
            chooser["starts in"] = files.directory().absolutePath();
            files.selectFile(pdf);
            QMetaObject::invokeMethod(&files, "accept");
        });
        QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf"));
    });
    part<QToolButton>(dialog, "btnPrintPreview")->click();
    // The preview runs on a later turn; saving the PDF closes it.
    QTRY_VERIFY(QFile::exists(pdf));

    QVERIFY(printDialogSeen);
    QVERIFY(!printToFile);
    QVERIFY2(!printerEntries.join('\n').contains(QLatin1String("File")), qPrintable(printerEntries.join(", ")));
    QCOMPARE(chooser, (QVariantMap{{"read-only", true},
                                   {"the station's own", true},
                                   {"qt_delete_action", false},
                                   {"qt_rename_action", false},
                                   {"qt_new_folder_action", false},
                                   {"new folder button", false},
                                   {"starts in", QDir(Prompt::documentsFolder()).absolutePath()}}));
    QVERIFY(PdfTools::pageTexts(pdf).join('\n').contains(QLatin1String("a line to print")));
}

// A PDF never takes the place of a file of the station: the database named in the
// save dialog is refused with a message, left as it was, and the preview stays.
void TestUserActionLogDlg::pdfNeverReplacesAFileOfTheStation()
{
    UserActionLogDlg dialog(m_rights);
    dialog.addRecord(QStringLiteral("Test"), QStringLiteral("a line to print"));
    const QString database = m_dir->file(QStringLiteral("velkor.db"));
    const auto bytes = [&database] {
        QFile file(database);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = bytes();
    QVERIFY(!before.isEmpty());
    Prompt::Script script;
    script.answer(database);
    bool previewStayed = false;
    DialogSteps::whenShown("ReportPreviewDialog", [&](QDialog &preview) {
        QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf"));
        previewStayed = preview.isVisible();
    });
    part<QToolButton>(dialog, "btnPrintPreview")->click();
    QTRY_COMPARE(script.shown().size(), 2);

    QCOMPARE(script.shown().at(0).kind, Prompt::Kind::SaveFile);
    QCOMPARE(script.shown().at(1).kind, Prompt::Kind::Warning);
    QCOMPARE(script.shown().at(1).text,
             QStringLiteral("%1 is in the station's folder, which holds its databases, settings and templates: "
                            "no PDF is saved there.\nChoose another folder.")
                 .arg(database));
    QVERIFY(previewStayed);
    QCOMPARE(bytes(), before);
}

void TestUserActionLogDlg::everyPdfSaveIsOnRecord_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("saved");
    QTest::newRow("new file") << false << false << true;
    QTest::newRow("over a PDF") << false << true << true;
    QTest::newRow("new file, locked") << true << false << true;
    QTest::newRow("over a PDF, locked") << true << true << false;
}

// The log's own print saves its PDF the station's way: each save is a line of the
// log naming the file, and while the station is locked no file is replaced.
void TestUserActionLogDlg::everyPdfSaveIsOnRecord()
{
    QFETCH(bool, locked);
    QFETCH(bool, existing);
    QFETCH(bool, saved);
    UserActionLogDlg dialog(m_rights);
    dialog.setPdfSaves(PdfSaves([&dialog](const QString &subject, const QString &message) {
        dialog.addRecord(subject, message);
    }, [locked] { return locked; }));
    dialog.addRecord(QStringLiteral("Test"), QStringLiteral("a line to print"));
    QTemporaryDir outside;
    const QString pdf = outside.filePath(QStringLiteral("actions.pdf"));
    const QByteArray older("%PDF-1.4\nan older report\n");
    if (existing) {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(older) == older.size());
    }
    Prompt::Script script;
    script.answer(pdf);
    DialogSteps::whenShown("ReportPreviewDialog",
                           [](QDialog &preview) { QVERIFY(DialogSteps::runPreviewAction(preview, "savePdf")); });
    part<QToolButton>(dialog, "btnPrintPreview")->click();
    QTRY_VERIFY(!script.shown().isEmpty());

    const QString line = QStringLiteral("Report saved as PDF to %1").arg(pdf);
    QStringList infos;
    const QAbstractItemModel *rows = dialog.log()->model();
    for (int row = 0; row < rows->rowCount(); ++row)
        infos << rows->index(row, UserActionLog::InfoColumn).data().toString();
    QCOMPARE(infos.count(line), saved ? 1 : 0);
    QFile written(pdf);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll() == older, !saved);
}

void TestUserActionLogDlg::midnightTickUsesTheStoredSettings()
{
    QVERIFY(m_dir->installFromSource(QStringLiteral("install/DefaultParams.xml")));
    VelkorPalisor::Configuration configuration;
    configuration.ulKeepDays = 30;
    configuration.ulLastClear = m_now.date().addDays(-30);
    UserActionLogDlg dialog(m_rights);
    // The boot clock runs with the wall clock, as on a station whose clock is right.
    const QDateTime midnight(m_now.date().addDays(1), QTime(0, 0, 30));
    const auto countedMs = [this] { return m_now.toMSecsSinceEpoch(); };
    Clock::setBootSource(countedMs);
    Clock::setMonotonicSource(countedMs);
    m_now = midnight.addDays(-1);
    // The main window hands the clean-up's audit line to the dialog.
    LogRetention retention;
    connect(&retention, &LogRetention::writeUserActionLog, &dialog,
            qOverload<QString, QString>(&UserActionLogDlg::addRecord));
    dialog.addRecord(QStringLiteral("Application"), QStringLiteral("kept"));
    m_now = midnight;
    // The other two logs are not due.
    configuration.alLastClear = configuration.vlLastClear = m_now.date();

    retention.afterTimer();
    // The rows go on the clean-up's own thread.
    QTRY_COMPARE_WITH_TIMEOUT(configuration.ulLastClear, m_now.date(), WaitLimit::databaseReadMs);
    QVERIFY(AuditRows::waitUntilStored(*dialog.log()));
    QCOMPARE(storedRows(), 2);
    // The view shows the audit line of the clean-up.
    QTRY_COMPARE(dialog.log()->model()->rowCount(), 2);
    // Stored with the next save of the settings, not here.
    QVERIFY(!QFileInfo::exists(m_dir->file(QStringLiteral("setting.ini"))));
}

QTEST_MAIN(TestUserActionLogDlg)
#include "tst_useractionlogdlg.moc"
