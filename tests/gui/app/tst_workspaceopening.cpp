#include "DeliveryDepthApplication.h"
#include "WorkspaceFileStation.h"
#include "TestSupport.h"
#include "WaitLimits.h"

#include "base/model/Node.h"
#include "gui/app/LoadProgress.h"
#include "gui/app/MainWindow.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/map/GraphicsScene.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QSettings>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace WorkspaceFiles;

namespace {

// Counts the presses that reach a widget, and those of them that came while a
// workspace file was opening.
struct PressCounter : QObject
{
    explicit PressCounter(const WorkspaceFile &file)
        : file(file)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            ++presses;
            whileOpening += file.isOpening() ? 1 : 0;
        }
        return false;
    }
    const WorkspaceFile &file;
    int presses = 0;
    int whileOpening = 0;
};

void postClick(QWidget *widget, const QPoint &at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(widget, new QMouseEvent(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
}

} // namespace

class TestWorkspaceOpening : public WorkspaceFileStation
{
    Q_OBJECT

private slots:
    void eventsMeetNoHalfDoneStep_data();
    void eventsMeetNoHalfDoneStep();
    void startEndsFromTheEventLoop();

private:
    CommonDlg *alarmPopup() const;
};

CommonDlg *TestWorkspaceOpening::alarmPopup() const
{
    // The one the window keeps free of every modal dialog.
    for (CommonDlg *dialog : m_window->findChildren<CommonDlg *>()) {
        if (dialog->testAttribute(Qt::WA_GroupLeader))
            return dialog;
    }
    return nullptr;
}

void TestWorkspaceOpening::eventsMeetNoHalfDoneStep_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::newRow("File/Open") << false;
    QTest::newRow("reopened at start") << true;
}

// While a large file opens, what the station meets meanwhile (an event posted from
// a link's thread, a line of the alarm pop-up, a click on the pop-up and one on the
// main window) is handled straight from the event loop, between two steps of the
// open, never inside one: no step runs the event loop. The click on the main window
// is refused, the pop-up's line and click are taken, and the open ends with the
// whole file read.
void TestWorkspaceOpening::eventsMeetNoHalfDoneStep()
{
    QFETCH(bool, atStart);
    QVERIFY(writeAll(path("large.xml"), largeLabelFile()));
    Prompt::Script script;
    if (atStart) {
        QSettings settings(path("setting.ini"), QSettings::IniFormat);
        settings.setValue("LoadLastFile", true);
        settings.setValue("recentFileList", QStringList{path("large.xml")});
        settings.sync();
        // Built as the start builds it: the open waits for the event loop.
        m_window = std::make_unique<MainWindow>();
        QVERIFY(!m_window->workspaceFile->isOpening());
    } else {
        buildWindow();
        script.answer(path("large.xml"));
        QVERIFY(QMetaObject::invokeMethod(m_window->ui->actOpen, "trigger", Qt::QueuedConnection));
    }
    QSignalSpy finished(m_window->workspaceFile, &WorkspaceFile::openFinished);
    CommonDlg *popup = alarmPopup();
    QVERIFY(popup);
    QGraphicsView *view = WorkspaceTabs::viewIn(m_window->ui->tabWidget, 0);
    QVERIFY(view);
    PressCounter onTheMap(*m_window->workspaceFile);
    view->viewport()->installEventFilter(&onTheMap);
    PressCounter onThePopup(*m_window->workspaceFile);
    popup->installEventFilter(&onThePopup);

    int nested = 0;
    int whileOpening = 0;
    QObject receiver;
    // What a link's thread does: it posts its events to the window's thread.
    std::atomic<bool> linkDown{false};
    const auto linkEvent = [&] {
        nested += DeliveryDepthApplication::depth() != 1 || QThread::currentThread()->loopLevel() != 1 ? 1 : 0;
        if (!m_window->workspaceFile->isOpening())
            return;
        // A few lines: each one brings the pop-up's page to view.
        if (++whileOpening <= 3)
            popup->addLinkAlarm(QStringLiteral("Link lost %1").arg(whileOpening));
        postClick(view->viewport(), QPoint(20, 20));
        postClick(popup, QPoint(5, 5));
    };
    const std::unique_ptr<QThread> link(QThread::create([&] {
        for (; !linkDown; QThread::msleep(2))
            QMetaObject::invokeMethod(&receiver, linkEvent, Qt::QueuedConnection);
    }));
    link->start();
    const bool opened = finished.wait(OpenWaitMs);
    linkDown = true;
    link->wait();
    QCoreApplication::removePostedEvents(&receiver);
    QVERIFY(opened && finished.first().first().toBool());

    QCOMPARE(nested, 0);
    // Between several steps of the read, not only before or after it.
    QVERIFY2(whileOpening > 1, qPrintable(QString::number(whileOpening)));
    QCOMPARE(m_window->workspaceTabs->sceneOf(0)->rootNode()->childCount(), LoadProgress::LargeCount);
    QCoreApplication::processEvents();
    // Those posted in the open's last turn come once the window takes input again.
    QCOMPARE(onTheMap.whileOpening, 0);
    QVERIFY(onTheMap.presses < whileOpening);
    QCOMPARE(onThePopup.presses, whileOpening);
    QVERIFY(onThePopup.whileOpening > 0);
    QVERIFY(popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"))->rowCount() >= 1);
}

// The window's making turns no event loop: an event posted before it waits for the
// station's own loop, and is handled there before the rest of the start-up, which
// runs straight from that loop too.
void TestWorkspaceOpening::startEndsFromTheEventLoop()
{
    QObject receiver;
    QStringList order;
    int nested = 0;
    const auto note = [&](const QString &what) {
        order << what;
        nested += DeliveryDepthApplication::depth() != 1 || QThread::currentThread()->loopLevel() != 1 ? 1 : 0;
    };
    QMetaObject::invokeMethod(&receiver, [&] { note(QStringLiteral("posted before")); }, Qt::QueuedConnection);
    m_window = std::make_unique<MainWindow>();
    QCOMPARE(order, QStringList());
    connect(m_window.get(), &MainWindow::startupCompleted, &receiver, [&] { note(QStringLiteral("start completed")); });
    QVERIFY(QSignalSpy(m_window.get(), &MainWindow::startupCompleted).wait(WaitLimit::windowStartMs));
    QCOMPARE(order, (QStringList{QStringLiteral("posted before"), QStringLiteral("start completed")}));
    QCOMPARE(nested, 0);
}

int main(int argc, char *argv[])
{
    DeliveryDepthApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWorkspaceOpening test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workspaceopening.moc"
