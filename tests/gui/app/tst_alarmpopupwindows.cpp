#include "StationEffects.h"
// Named here for the form compiler, which reads the test's own includes.
#include "ui_MainWindow.h"

#include "base/admin/Accounts.h"
#include "base/comms/ControlUnitAbstract.h"
#include "base/comms/DataCenter.h"
#include "base/diagnostics/Clock.h"
#include "base/settings/Configuration.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/logs/UserActionLogDlg.h"
#include "gui/stationwindows/PopupPlacement.h"
#include "gui/stationwindows/Prompt.h"

#include "WaitLimits.h"
#include "WindowsApart.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

// The alarm pop-up among the station's other windows, on a real X server under a
// window manager (openbox), as the operator meets it: keys typed into another
// window, whatever the moment, never confirm a line and never move the keyboard to
// the pop-up; the pop-up stays above every window of the station while it lists a
// line, maximised, clicked or minimised, and every line brings it to view. What the
// window manager does is read from the window manager (its stacking list and window
// states), not from Qt.

using namespace StationEffects;

namespace {

const QString password = QStringLiteral("pass-word");
const QString popupTitle = QStringLiteral("Alarm confirm");

// The monotonic clock of the station, a second ahead whenever the test has the
// operator read the pop-up's lines.
QElapsedTimer monotonic;
qint64 readingAhead = 0;

QString program(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

QString run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLatin1(process.readAllStandardOutput());
}

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(program("xdotool"), arguments) == 0;
}


bool clickAt(const QPoint &at)
{
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())})
           && xdotool({"click", "1"});
}

// The window system's window of `window` now: Qt may give a top-level widget a new
// one (when its flags change) without telling the widget.
WId nativeWindow(const QWidget *window)
{
    return window->windowHandle() ? window->windowHandle()->winId() : 0;
}

// Whether the window manager shows `window`: mapped in its normal state (WM_STATE)
// and not hidden (_NET_WM_STATE), as read from the window system.
bool inView(WId window)
{
    const QString id = QString::number(window);
    const QString wmState = run(program("xprop"), {"-id", id, "WM_STATE"});
    const QString netState = run(program("xprop"), {"-id", id, "_NET_WM_STATE"});
    return wmState.contains(QLatin1String("Normal")) && !netState.contains(QLatin1String("_NET_WM_STATE_HIDDEN"));
}

// The window manager's stacking of its client windows as it changes, each list
// bottom first, read by a program of its own (xprop) from the moment it starts.
class StackingSpy
{
public:
    StackingSpy()
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lists.append(windowIds(QString::fromLatin1(m_process.readLine())));
        });
        m_process.start(program("xprop"), {"-root", "-spy", "_NET_CLIENT_LIST_STACKING"});
    }
    ~StackingSpy()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // Listening, once the first list, the stacking as it was, came.
    bool started() { return QTest::qWaitFor([this] { return !m_lists.isEmpty(); }, WaitLimit::windowManagerMs); }
    // Whether the window manager stacked `upper` above `lower` at any time.
    bool sawAbove(WId upper, WId lower) const
    {
        return std::any_of(m_lists.cbegin(), m_lists.cend(),
                           [&](const QList<WId> &list) { return list.indexOf(upper) > list.indexOf(lower); });
    }

    static QList<WId> windowIds(const QString &line)
    {
        QList<WId> windows;
        const int start = line.indexOf(QLatin1Char('#'));
        if (start < 0)
            return windows;
        for (const QString &id : line.mid(start + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            windows.append(id.trimmed().toULongLong(nullptr, 16));
        return windows;
    }

private:
    QProcess m_process;
    QList<QList<WId>> m_lists;
};

// Tells `window` that the window manager has put it at `at` (the window's own top
// left, in screen coordinates), as a window manager reports a move or its framing:
// a synthetic ConfigureNotify, which the window's toolkit takes as it comes.
bool reportPlace(const QWidget *window, const QPoint &at)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool connected = !xcb_connection_has_error(connection);
    if (connected) {
        xcb_configure_notify_event_t report{};
        report.response_type = XCB_CONFIGURE_NOTIFY;
        report.event = static_cast<xcb_window_t>(window->windowHandle()->winId());
        report.window = report.event;
        report.x = static_cast<int16_t>(at.x());
        report.y = static_cast<int16_t>(at.y());
        report.width = static_cast<uint16_t>(window->width());
        report.height = static_cast<uint16_t>(window->height());
        xcb_send_event(connection, 0, report.window, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&report));
        xcb_flush(connection);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
    return connected;
}

// The controls of `window` an operator reaches with the mouse, by name.
QVector<QPair<QString, QRect>> controlsOf(const QWidget *window)
{
    QVector<QPair<QString, QRect>> controls;
    for (const QWidget *control : window->findChildren<QWidget *>()) {
        const bool isControl = control->inherits("QAbstractButton") || control->inherits("QAbstractSpinBox")
                               || control->inherits("QLineEdit") || control->inherits("QComboBox");
        if (isControl && control->isVisible() && control->window() == window)
            controls.append({control->objectName() + QLatin1Char(' ')
                                 + QLatin1String(control->metaObject()->className()),
                             QRect(control->mapToGlobal(QPoint()), control->size())});
    }
    return controls;
}

// The window manager's stacking of its client windows, bottom first.
QList<WId> stacking()
{
    return StackingSpy::windowIds(run(program("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"}));
}

// The places the window system reported for a window, its own top left (the toolkit
// may learn the frame around it only with the report).
class MovesSeen : public QObject
{
public:
    explicit MovesSeen(QWidget *window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }
    bool saw(const QPoint &place) const { return m_places.contains(place); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Move && event->spontaneous())
            m_places.append(m_window->geometry().topLeft());
        return false;
    }

private:
    QWidget *m_window;
    QVector<QPoint> m_places;
};

// Counts the keys that reach the station, wherever they go.
class KeyCounter : public QObject
{
public:
    KeyCounter() { qApp->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && watched->isWidgetType()
            && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

} // namespace

class TestAlarmPopupWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void keysForAnotherWindowConfirmNothing_data();
    void keysForAnotherWindowConfirmNothing();
    void popupStaysAboveMaximisedWindows_data();
    void popupStaysAboveMaximisedWindows();
    void popupCannotStayMinimised_data();
    void popupCannotStayMinimised();
    void popupStandsBesideTheWindowWorkedIn_data();
    void popupStandsBesideTheWindowWorkedIn();
    void popupComesBackAboveAWindowRaisedElsewhere_data();
    void popupComesBackAboveAWindowRaisedElsewhere();
    void popupKeepsOffTheDialogWorkedIn();
    void framingIsNotTheOperatorsMove_data();
    void framingIsNotTheOperatorsMove();
    // Last: the place the operator gives the pop-up is kept for the session.
    void popupStaysWhereTheOperatorPutIt();

private:
    void setLocked(bool locked);
    CommonDlg *alarmPopup() const;
    // Raises a line on the pop-up, shown and mapped.
    CommonDlg *raiseAlarm(const QString &reason);
    // Opens `window` and runs `check` with it and the widget that holds its keys, also
    // inside its own modal loop; then closes it. True when it opened.
    bool whileOpen(const QString &window, bool maximised, const std::function<void(QWidget *, QWidget *)> &check);
    // Every shown window of the station lies below the pop-up in the window
    // manager's stacking.
    bool popupAboveEveryWindow(const CommonDlg *popup) const;
    // Types `key` where the X server sends keys, and waits until the station has it.
    bool typeKey(const QString &key);
    QStringList confirmations() const;

    StationRun m_run;
    std::unique_ptr<QSignalSpy> m_confirmed;
    KeyCounter m_keys;
};

void TestAlarmPopupWindows::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Stacking and keys are the window manager's: run under tests/support/under_x.sh openbox");
    for (const char *tool : {"xdotool", "xprop"}) {
        if (program(tool).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    if (!run(program("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains(QLatin1String("window id"))) {
        // Started under openbox, the test fails rather than skip when it never took the screen.
        QVERIFY2(qgetenv("VELKOR_X_MANAGER") != "openbox", "openbox was started for this run but manages no screen");
        QSKIP("No window manager runs on this display");
    }
    monotonic.start();
    Clock::setMonotonicSource([] { return monotonic.elapsed() + readingAhead; });
    m_run.install();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Accounts::addAccount(installer, password, Installer), Accounts::AddResult::Added);
    m_run.start();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_run.dir->installFromSource(QStringLiteral("install/UserActionLogReport.xml")));
    m_confirmed = std::make_unique<QSignalSpy>(m_run.window.get(), &MainWindow::writeUserActionLogList);
    m_run.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_run.window.get()));
}

void TestAlarmPopupWindows::cleanupTestCase()
{
    m_confirmed.reset();
    m_run.stop();
    Clock::setMonotonicSource({});
}

void TestAlarmPopupWindows::init()
{
    m_run.reset();
    m_confirmed->clear();
}

void TestAlarmPopupWindows::cleanup()
{
    setLocked(false);
    if (CommonDlg *popup = alarmPopup()) {
        popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"))->setRowCount(0);
        popup->hide();
    }
}

void TestAlarmPopupWindows::setLocked(bool locked)
{
    theConfiguration->lockScreen = locked;
    m_run.window->stationModes->lockFullscreen(StationModes::Origin::Station);
    QCOMPARE(m_run.window->stationModes->isLocked(), locked);
}

CommonDlg *TestAlarmPopupWindows::alarmPopup() const
{
    for (CommonDlg *dialog : m_run.window->findChildren<CommonDlg *>()) {
        if (dialog->windowTitle() == popupTitle)
            return dialog;
    }
    return nullptr;
}

CommonDlg *TestAlarmPopupWindows::raiseAlarm(const QString &reason)
{
    const auto units = theDataCenter->unitsOfType(ControlUnitAbstract::TWS);
    if (units.size() != 1)
        return nullptr;
    emit units.front()->linkLost(reason);
    if (!QTest::qWaitFor([this] { return alarmPopup() && alarmPopup()->isVisible(); }))
        return nullptr;
    CommonDlg *popup = alarmPopup();
    const auto *lines = popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"));
    const bool listed = QTest::qWaitFor([&] { return !lines->findItems(reason, Qt::MatchEndsWith).isEmpty(); });
    return listed && QTest::qWaitForWindowExposed(popup) ? popup : nullptr;
}

bool TestAlarmPopupWindows::whileOpen(const QString &window, bool maximised,
                                      const std::function<void(QWidget *, QWidget *)> &check)
{
    MainWindow *mainWindow = m_run.window.get();
    Ui::MainWindow &ui = *mainWindow->ui;
    QWidget *shown = nullptr;
    QWidget *field = nullptr;
    std::function<void()> open;
    std::function<bool()> find;
    // The window that comes, and its field with the keys, once it has come.
    const auto comes = [&](const char *kind, const std::function<QWidget *(QWidget *)> &fieldOf) {
        find = [&shown, &field, kind, fieldOf, mainWindow] {
            for (QWidget *candidate : QApplication::topLevelWidgets()) {
                if (candidate != mainWindow && candidate->isVisible() && candidate->inherits(kind)
                    && candidate->windowTitle() != popupTitle) {
                    shown = candidate;
                    field = fieldOf(candidate);
                    return field != nullptr;
                }
            }
            return false;
        };
    };
    // The first field that takes the keys by Tab.
    const auto firstField = [](QWidget *shown) {
        for (QWidget *child : shown->findChildren<QWidget *>()) {
            if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus)
                && (child->inherits("QLineEdit") || child->inherits("QAbstractSpinBox")
                    || child->inherits("QAbstractItemView")))
                return child;
        }
        return static_cast<QWidget *>(nullptr);
    };
    // A field of the main window itself: it stays open around the check.
    const auto inMainWindow = [&](QDockWidget *dock, const std::function<QWidget *()> &fieldOf) {
        open = [dock] {
            dock->show();
            dock->raise();
        };
        find = [&shown, &field, fieldOf, mainWindow] {
            shown = mainWindow;
            field = fieldOf();
            return field != nullptr && field->isVisible();
        };
    };
    if (window == QLatin1String("main window field")) {
        inMainWindow(ui.dockAllList, [&] { return ui.dockAllList->findChild<QAbstractItemView *>(); });
    } else if (window == QLatin1String("Logs dock date field")) {
        inMainWindow(ui.dockLogs, [&] { return ui.dockLogs->findChild<QDateEdit *>(QStringLiteral("dtpFrom")); });
    } else if (window == QLatin1String("print preview page field")) {
        open = [mainWindow] {
            mainWindow->userActionLogDlg->showLog();
            mainWindow->userActionLogDlg->findChild<QToolButton *>(QStringLiteral("btnPrintPreview"))->click();
        };
        comes("ReportPreviewDialog", [](QWidget *preview) { return preview->findChild<QSpinBox *>(); });
    } else if (window == QLatin1String("voltage diagram date field")) {
        open = [&ui] { ui.actBatteryDiagram->trigger(); };
        comes("VoltageDiagrammsDlg",
              [](QWidget *diagram) { return diagram->findChild<QDateEdit *>(QStringLiteral("dtpEnd")); });
    } else if (window == QLatin1String("Settings dialog")) {
        open = [&ui] { ui.actSetting->trigger(); };
        comes("SettingDlg", firstField);
    } else {
        open = [&ui] { ui.actUserAdministration->trigger(); };
        comes("UserAdminDlg", firstField);
    }
    bool checked = false;
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!find()) {
            // A window that never comes, or comes without a field, leaves no loop waiting.
            if (waited.elapsed() > 20000) {
                poll.stop();
                if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    modal->done(QDialog::Rejected);
            }
            return;
        }
        poll.stop();
        if (maximised && shown != mainWindow)
            shown->showMaximized();
        shown->activateWindow();
        field->setFocus();
        // The window manager handed the main window the keyboard at the start, when
        // Qt did not take it as active (a window of the start was in the way): it is
        // told here, as the window system has it.
        if (shown == mainWindow && QGuiApplication::focusWindow() == mainWindow->windowHandle())
            QApplication::setActiveWindow(mainWindow);
        const bool active = QTest::qWaitForWindowActive(shown);
        const bool focused = active && QTest::qWaitFor([field] { return field->hasFocus(); });
        if (!active || !focused)
            qWarning("%s: active %d, field focused %d (focus on %s)", qPrintable(window), active, focused,
                     QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        if (active && focused) {
            check(shown, field);
            checked = true;
        }
        if (shown == mainWindow)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(shown))
            dialog->done(QDialog::Rejected);
        else
            shown->close();
    });
    poll.start();
    open();
    const bool done = QTest::qWaitFor([&] { return !poll.isActive(); });
    mainWindow->userActionLogDlg->hide();
    return done && checked;
}

bool TestAlarmPopupWindows::popupAboveEveryWindow(const CommonDlg *popup) const
{
    const QList<WId> order = stacking();
    const int popupAt = order.indexOf(nativeWindow(popup));
    if (popupAt < 0)
        return false;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window == popup || !window->isVisible() || window->windowType() == Qt::Popup
            || window->windowType() == Qt::ToolTip || !window->windowHandle())
            continue;
        if (order.indexOf(nativeWindow(window)) > popupAt) {
            qWarning("%s stands above the pop-up", window->metaObject()->className());
            return false;
        }
    }
    return true;
}

bool TestAlarmPopupWindows::typeKey(const QString &key)
{
    const int before = m_keys.count();
    return xdotool({"key", key}) && QTest::qWaitFor([&] { return m_keys.count() > before; });
}

QStringList TestAlarmPopupWindows::confirmations() const
{
    QStringList lines;
    for (const QList<QVariant> &signal : qAsConst(*m_confirmed)) {
        for (const auto &line : signal.at(0).value<ActionMsgList>()) {
            if (line.first == QLatin1String("ConfirmAlarm"))
                lines << line.second;
        }
    }
    return lines;
}

void TestAlarmPopupWindows::keysForAnotherWindowConfirmNothing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("locked");
    struct Window
    {
        const char *name;
        bool opensLocked;
    };
    // A locked station opens neither the settings nor the user administration.
    const Window windows[] = {{"main window field", true},          {"Logs dock date field", true},
                              {"print preview page field", true},   {"voltage diagram date field", true},
                              {"Settings dialog", false},           {"user administration", false}};
    for (const bool locked : {false, true}) {
        for (const Window &window : windows) {
            if (locked && !window.opensLocked)
                continue;
            const QString row = QString::fromLatin1(window.name) + (locked ? QStringLiteral(", locked") : QString());
            QTest::newRow(qPrintable(row)) << QString::fromLatin1(window.name) << locked;
        }
    }
}

// A line comes while the operator types in another window of the station: the
// pop-up comes up above that window without its keys, and Return, Enter, Space and
// Escape typed there, a moment or a while after the line came, confirm nothing.
// Once the operator has clicked on the pop-up, Tab reaches OK and Return confirms.
void TestAlarmPopupWindows::keysForAnotherWindowConfirmNothing()
{
    QFETCH(QString, window);
    QFETCH(bool, locked);
    setLocked(locked);
    // Return presses the settings' OK, whose note on the secret store would wait for
    // an answer: the station's messages are recorded here, not shown.
    Prompt::Script messages;
    CommonDlg *popup = nullptr;
    bool confirmedAtLast = false;
    QVERIFY(whileOpen(window, false, [&](QWidget *shown, QWidget *field) {
        popup = raiseAlarm(QStringLiteral("while typing elsewhere"));
        QVERIFY(popup);
        QTRY_VERIFY(popupAboveEveryWindow(popup));
        // Read long ago, the line would be confirmed by any key that reached OK.
        readingAhead += 1000;
        for (const char *key : {"Return", "KP_Enter", "space", "Escape"}) {
            QVERIFY2(typeKey(QString::fromLatin1(key)), key);
            QVERIFY2(confirmations().isEmpty(), key);
            QVERIFY2(QApplication::activeWindow() != popup, key);
            QVERIFY2(popup->isVisible(), key);
            if (shown->isVisible() && QString::fromLatin1(key) != QLatin1String("Escape")) {
                QVERIFY2(QApplication::focusWidget() == field, key);
                QVERIFY2(popupAboveEveryWindow(popup), key);
            }
        }
        if (!shown->isVisible())
            return;
        // The operator moves to the pop-up: a click on its list, Tab to OK, Return.
        auto *list = popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"));
        auto *ok = popup->findChild<QPushButton *>(QStringLiteral("btnOK"));
        QVERIFY(clickAt(list->mapToGlobal(QPoint(list->width() / 2, list->height() - 5))));
        QTRY_COMPARE(QApplication::activeWindow(), popup);
        for (int step = 0; step < 4 && !ok->hasFocus(); ++step)
            QVERIFY(typeKey(QStringLiteral("Tab")));
        QVERIFY(ok->hasFocus());
        QVERIFY(typeKey(QStringLiteral("Return")));
        QTRY_VERIFY(!confirmations().isEmpty());
        confirmedAtLast = true;
    }));
    QVERIFY(popup);
    if (QTest::currentTestFailed())
        return;
    // Escape closes some of the windows; where it did, the keys were never the pop-up's.
    if (confirmedAtLast)
        QVERIFY2(confirmations().first().contains(QLatin1String("while typing elsewhere")),
                 qPrintable(confirmations().join(QLatin1String(" | "))));
}

void TestAlarmPopupWindows::popupStaysAboveMaximisedWindows_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("locked");
    QTest::newRow("print preview") << "print preview page field" << false;
    QTest::newRow("user administration") << "user administration" << false;
    QTest::newRow("voltage diagram") << "voltage diagram date field" << false;
    QTest::newRow("print preview, locked") << "print preview page field" << true;
    QTest::newRow("voltage diagram, locked") << "voltage diagram date field" << true;
}

// A click on a maximised window while a line waits leaves the pop-up above it, and
// the same line coming again brings it above the window once more. Placed above the
// window, the pop-up covers none of its controls.
void TestAlarmPopupWindows::popupStaysAboveMaximisedWindows()
{
    QFETCH(QString, window);
    QFETCH(bool, locked);
    setLocked(locked);
    QVERIFY(raiseAlarm(QStringLiteral("waiting")));
    QVERIFY(whileOpen(window, true, [&](QWidget *shown, QWidget *) {
        CommonDlg *popup = raiseAlarm(QStringLiteral("waiting"));
        QVERIFY(popup);
        QTRY_VERIFY(popupAboveEveryWindow(popup));
        // A click on the window, well away from the pop-up.
        QVERIFY(clickAt(shown->mapToGlobal(QPoint(shown->width() / 4, shown->height() * 3 / 4))));
        QTRY_VERIFY(popupAboveEveryWindow(popup));
        QVERIFY(QTest::qWaitFor([&] { return !popupAboveEveryWindow(popup); }, 300) == false);
        // The same line again.
        QVERIFY(raiseAlarm(QStringLiteral("waiting")));
        QTRY_VERIFY(popupAboveEveryWindow(popup));
        // None of the window's tool bar, fields and buttons lies under the pop-up.
        const QRect covered = popup->frameGeometry();
        for (const QWidget *control : shown->findChildren<QWidget *>()) {
            const bool isControl = control->inherits("QToolBar") || control->inherits("QAbstractButton")
                                   || control->inherits("QAbstractSpinBox") || control->inherits("QLineEdit");
            if (isControl && control->isVisible() && control->window() == shown)
                QVERIFY2(!QRect(control->mapToGlobal(QPoint()), control->size()).intersects(covered),
                         qPrintable(control->objectName() + QLatin1Char(' ') + control->metaObject()->className()));
        }
    }));
}

void TestAlarmPopupWindows::popupCannotStayMinimised_data()
{
    QTest::addColumn<bool>("withMainWindow");
    QTest::newRow("pop-up minimised") << false;
    QTest::newRow("main window minimised") << true;
}

// A minimise asked of the window manager while the pop-up lists a line, of the
// pop-up or of the main window it goes with, is undone at once, and the next line
// finds it in view. Neither takes the keyboard to the pop-up.
void TestAlarmPopupWindows::popupCannotStayMinimised()
{
    QFETCH(bool, withMainWindow);
    MainWindow *mainWindow = m_run.window.get();
    mainWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(mainWindow));
    CommonDlg *popup = raiseAlarm(QStringLiteral("minimised"));
    QVERIFY(popup);
    QTRY_VERIFY(inView(nativeWindow(popup)));
    const WId minimised = withMainWindow ? nativeWindow(mainWindow) : nativeWindow(popup);
    QVERIFY(xdotool({"windowminimize", "--sync", QString::number(minimised)}));
    QTRY_VERIFY(inView(nativeWindow(popup)));
    QTRY_VERIFY(popupAboveEveryWindow(popup));
    QVERIFY(QTest::qWaitFor([&] { return !inView(nativeWindow(popup)); }, 500) == false);
    // The window manager took the main window along with the pop-up: it comes back too.
    if (!withMainWindow)
        QTRY_VERIFY(inView(nativeWindow(mainWindow)));
    QVERIFY(raiseAlarm(QStringLiteral("minimised, again")));
    QVERIFY(inView(nativeWindow(popup)));
    QVERIFY(QApplication::activeWindow() != popup);
    QVERIFY(confirmations().isEmpty());
    mainWindow->showMaximized();
    QTRY_VERIFY(inView(nativeWindow(mainWindow)));
}

void TestAlarmPopupWindows::popupStandsBesideTheWindowWorkedIn_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("voltage diagram") << "voltage diagram date field";
}

// A line arriving while the operator works in a window of the station puts the
// pop-up beside that window where the screen has room, else over it but off the
// field that has the keyboard; a line coming again leaves it there.
void TestAlarmPopupWindows::popupStandsBesideTheWindowWorkedIn()
{
    QFETCH(QString, window);
    QVERIFY(whileOpen(window, false, [&](QWidget *shown, QWidget *field) {
        CommonDlg *popup = raiseAlarm(QStringLiteral("beside"));
        QVERIFY(popup);
        const QRect screen = shown->screen()->availableGeometry();
        const QRect work = shown->frameGeometry();
        const QSize size = popup->frameGeometry().size();
        const bool room = screen.right() - work.right() > size.width() + 8
                          || work.left() - screen.left() > size.width() + 8
                          || screen.bottom() - work.bottom() > size.height() + 8
                          || work.top() - screen.top() > size.height() + 8;
        const QRect typedInto(field->mapToGlobal(QPoint()), field->size());
        QTRY_VERIFY2(!popup->frameGeometry().intersects(room ? work : typedInto),
                     qPrintable(QStringLiteral("pop-up %1,%2 %3x%4, window %5,%6 %7x%8")
                                    .arg(popup->frameGeometry().x())
                                    .arg(popup->frameGeometry().y())
                                    .arg(popup->frameGeometry().width())
                                    .arg(popup->frameGeometry().height())
                                    .arg(work.x())
                                    .arg(work.y())
                                    .arg(work.width())
                                    .arg(work.height())));
        QVERIFY(screen.contains(popup->frameGeometry()));
        const QPoint placed = popup->pos();
        QVERIFY(raiseAlarm(QStringLiteral("beside")));
        QCOMPARE(popup->pos(), placed);
        QVERIFY(field->hasFocus());
    }));
}

void TestAlarmPopupWindows::popupComesBackAboveAWindowRaisedElsewhere_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("raise");
    QTest::newRow("voltage diagram, title bar clicked") << "voltage diagram date field" << "click";
    QTest::newRow("voltage diagram, title bar double-clicked") << "voltage diagram date field" << "double click";
    QTest::newRow("Settings dialog, title bar clicked") << "Settings dialog" << "click";
    QTest::newRow("voltage diagram, raised by another program") << "voltage diagram date field" << "windowraise";
    QTest::newRow("Settings dialog, activated by another program") << "Settings dialog" << "windowactivate";
}

// The window the operator works in, raised by the window manager while the pop-up
// lists a line (a click on its title bar, a double click that maximises it, another
// program's raise or activation): the station hears of no click and no activation,
// and the pop-up comes back above it all the same, leaving the keyboard where it was.
void TestAlarmPopupWindows::popupComesBackAboveAWindowRaisedElsewhere()
{
    QFETCH(QString, window);
    QFETCH(QString, raise);
    QVERIFY(whileOpen(window, false, [&](QWidget *shown, QWidget *field) {
        CommonDlg *popup = raiseAlarm(QStringLiteral("raised elsewhere"));
        QVERIFY(popup);
        QTRY_VERIFY(popupAboveEveryWindow(popup));
        QTRY_VERIFY_WITH_TIMEOUT(WindowsApart::framed(shown), WaitLimit::windowManagerMs);
        StackingSpy spy;
        QVERIFY(spy.started());
        const WId worked = nativeWindow(shown);
        if (raise.startsWith(QLatin1String("window"))) {
            QVERIFY(xdotool({raise, QString::number(worked)}));
        } else {
            // On the title bar, where the pop-up leaves it free and no button is.
            const QRect frame = shown->frameGeometry();
            const int titleY = (frame.top() + shown->geometry().top()) / 2;
            QPoint at(-1, -1);
            for (int x = frame.left() + 40; x < frame.right() - 120 && at.x() < 0; x += 20) {
                if (!popup->frameGeometry().contains(QPoint(x, titleY)))
                    at = QPoint(x, titleY);
            }
            QVERIFY2(at.x() >= 0, "the pop-up covers the whole title bar");
            QVERIFY(xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())}));
            const QStringList click = raise == QLatin1String("click")
                                          ? QStringList{"click", "1"}
                                          : QStringList{"click", "--repeat", "2", "--delay", "60", "1"};
            QVERIFY(xdotool(click));
        }
        // The window manager raised the window above the pop-up ...
        QTRY_VERIFY_WITH_TIMEOUT(spy.sawAbove(worked, nativeWindow(popup)), WaitLimit::windowManagerMs);
        // ... and the pop-up came back above it, without the keyboard.
        QTRY_VERIFY(popupAboveEveryWindow(popup));
        QVERIFY(QApplication::activeWindow() != popup);
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(confirmations().isEmpty());
    }));
}

// The Settings dialog in the middle of the maximised main window, the operator in a
// field low on its page: a line arriving puts the pop-up partly beside the dialog
// where the screen has no room for it whole (a screen of 1280x800), over neither
// that field nor any below it, OK and Cancel among them. Minimised by the window
// manager, the pop-up comes back and the keyboard stays in the dialog.
void TestAlarmPopupWindows::popupKeepsOffTheDialogWorkedIn()
{
    MainWindow *mainWindow = m_run.window.get();
    mainWindow->showMaximized();
    QTRY_VERIFY(inView(nativeWindow(mainWindow)));
    QVERIFY(whileOpen(QStringLiteral("Settings dialog"), false, [&](QWidget *shown, QWidget *) {
        QTRY_VERIFY_WITH_TIMEOUT(WindowsApart::framed(shown), WaitLimit::windowManagerMs);
        // The operator types the mail's subject, low on its page, with fields above
        // and below it.
        auto *tabs = shown->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        tabs->setCurrentWidget(shown->findChild<QWidget *>(QStringLiteral("tabMailSettings")));
        auto *field = shown->findChild<QLineEdit *>(QStringLiteral("edtSubject"));
        QVERIFY(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QRect typedInto(field->mapToGlobal(QPoint()), field->size());
        CommonDlg *popup = raiseAlarm(QStringLiteral("beside the dialog"));
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(WindowsApart::framed(popup), WaitLimit::windowManagerMs);
        const QRect screen = shown->screen()->availableGeometry();
        const auto where = [&] {
            const QRect placed = popup->frameGeometry();
            const QRect dialog = shown->frameGeometry();
            return QStringLiteral("pop-up %1,%2 %3x%4, dialog %5,%6 %7x%8, screen %9x%10")
                .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                .arg(dialog.x()).arg(dialog.y()).arg(dialog.width()).arg(dialog.height())
                .arg(screen.width()).arg(screen.height());
        };
        QTRY_VERIFY2(screen.contains(popup->frameGeometry()), qPrintable(where()));
        // Neither the field nor any below it (the fields the operator goes on to, OK
        // and Cancel) lies under the pop-up, once the window manager has put it at
        // the place the station asked for.
        const auto covered = [&] {
            for (const auto &control : controlsOf(shown)) {
                if (control.second.bottom() > typedInto.top() && control.second.intersects(popup->frameGeometry()))
                    return control.first;
            }
            return QString();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(covered().isEmpty(), qPrintable(covered() + QLatin1String(" covered: ") + where()),
                                  WaitLimit::windowManagerMs);
        QVERIFY(field->hasFocus());
        QVERIFY(xdotool({"windowminimize", "--sync", QString::number(nativeWindow(popup))}));
        QTRY_VERIFY(inView(nativeWindow(popup)));
        QTRY_VERIFY(inView(nativeWindow(shown)));
        QTRY_VERIFY(QApplication::activeWindow() == shown && field->hasFocus());
        QTRY_VERIFY(popupAboveEveryWindow(popup));
    }));
}

void TestAlarmPopupWindows::framingIsNotTheOperatorsMove_data()
{
    QTest::addColumn<QPoint>("offset");
    // Off the place the station asked for, else off the screen's top left.
    QTest::addColumn<bool>("fromPlace");
    QTest::newRow("a border to the left") << QPoint(-1, 0) << true;
    QTest::newRow("a title bar higher") << QPoint(0, -20) << true;
    QTest::newRow("a border to the left, a title bar higher") << QPoint(-1, -20) << true;
    QTest::newRow("a border to the right, a title bar lower") << QPoint(1, 20) << true;
    QTest::newRow("a thick frame") << QPoint(-4, -28) << true;
    QTest::newRow("the title above the screen") << QPoint(-1, -20) << false;
    QTest::newRow("the title left of the screen") << QPoint(-400, 100) << false;
}

// The window manager reports the pop-up a frame's width off the place the station
// asked for, as it frames it: that is not the operator's move, and the next line
// finds the pop-up where the station puts it. A report that puts its title off the
// screen brings it back on the screen.
void TestAlarmPopupWindows::framingIsNotTheOperatorsMove()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, fromPlace);
    CommonDlg *popup = raiseAlarm(QStringLiteral("framed"));
    QVERIFY(popup);
    const auto *placement = popup->findChild<PopupPlacement *>();
    QVERIFY(!placement->placedByOperator());
    // As the toolkit has the frame, which it may not have learnt yet.
    const QRect screen = popup->screen()->availableGeometry();
    const QPoint margins = popup->geometry().topLeft() - popup->frameGeometry().topLeft();
    const QPoint reported = (fromPlace ? popup->frameGeometry().topLeft() : screen.topLeft()) + offset;
    MovesSeen moves(popup);
    QVERIFY(reportPlace(popup, reported + margins));
    QTRY_VERIFY(moves.saw(reported + margins));
    QVERIFY(!placement->placedByOperator());
    QTRY_VERIFY(screen.contains(popup->frameGeometry().topLeft()));
    QVERIFY(raiseAlarm(QStringLiteral("framed, another")));
    QTRY_VERIFY(screen.contains(popup->frameGeometry()));
    QVERIFY(!placement->placedByOperator());
}

// Moved by the operator (the window manager's move), the pop-up stays where it was
// put: a line arriving, the same line again and the pop-up shown anew after its
// lines were confirmed all find it there; the lock's login, opening over it, moves
// off it instead.
void TestAlarmPopupWindows::popupStaysWhereTheOperatorPutIt()
{
    CommonDlg *popup = raiseAlarm(QStringLiteral("put"));
    QVERIFY(popup);
    // The station's own moves, over a window with no room beside it, however the
    // window system reports them, are not taken for the operator's.
    const auto *placement = popup->findChild<PopupPlacement *>();
    QVERIFY(whileOpen(QStringLiteral("user administration"), false, [&](QWidget *shown, QWidget *) {
        QVERIFY(raiseAlarm(QStringLiteral("over the work")));
        QTRY_VERIFY(popup->frameGeometry().intersects(shown->frameGeometry()));
    }));
    QVERIFY(!placement->placedByOperator());
    const QPoint put(popup->pos().x() > 400 ? 40 : 600, 500);
    QVERIFY(xdotool({"windowmove", "--sync", QString::number(nativeWindow(popup)), QString::number(put.x()),
                     QString::number(put.y())}));
    QTRY_VERIFY(popup->pos() != QPoint() && (popup->pos() - put).manhattanLength() <= 60);
    const QPoint kept = popup->pos();
    QVERIFY(raiseAlarm(QStringLiteral("put, another")));
    QCOMPARE(popup->pos(), kept);
    QVERIFY(raiseAlarm(QStringLiteral("put")));
    QCOMPARE(popup->pos(), kept);
    QVERIFY(whileOpen(QStringLiteral("user administration"), false, [&](QWidget *, QWidget *) {
        QVERIFY(raiseAlarm(QStringLiteral("put, over a dialog")));
        QTRY_COMPARE(popup->pos(), kept);
    }));
    popup->findChild<QTableWidget *>(QStringLiteral("alarmTable"))->setRowCount(0);
    popup->hide();
    QVERIFY(raiseAlarm(QStringLiteral("put, shown anew")));
    QTRY_COMPARE(popup->pos(), kept);
    // The lock's login, on top as the pop-up is, makes way for it there.
    setLocked(true);
    bool settled = false;
    QStringList covered;
    QTimer::singleShot(0, this, [&] {
        auto *login = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!login)
            return;
        settled = QTest::qWaitForWindowActive(login, WaitLimit::windowManagerMs) && QTest::qWaitFor([&] {
                      return WindowsApart::framed(popup) && WindowsApart::framed(login)
                             && WindowsApart::controlsCovered(popup, login).isEmpty();
                  }, WaitLimit::windowManagerMs);
        // What the login's activation set off has run by now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        covered = WindowsApart::controlsCovered(popup, login);
        login->reject();
    });
    m_run.window->ui->actLockFullscrren->trigger();
    QVERIFY2(settled && covered.isEmpty(), qPrintable(covered.join(QLatin1String(", "))));
    QCOMPARE(popup->pos(), kept);
}

QTEST_MAIN(TestAlarmPopupWindows)
#include "tst_alarmpopupwindows.moc"
