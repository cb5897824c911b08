/*
 * Checks the common dialog in two ways: as a bare form, whose widgets are looked up by object
 * name, and through its page operations, which block in an event loop of their own. For an
 * operation the test queues a step with whileOpen first and then calls the operation; the step
 * reads and edits the page and has to close the dialog, or the call would not return. Results are
 * read afterwards from result(), the return value or the arguments the operation changed. Prompts
 * are answered and recorded by a script object created before the dialog.
 */
#include "base/comms/DataCenter.h"
#include "base/comms/TimerEntry.h"
#include "base/model/Node.h"
#include "base/vocabulary/Velkor.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/stationwindows/Prompt.h"
#include "gui/widgets/XYZ_SwitchButton.h"

#include "SiteFixture.h"

#include "FormParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QtTest>

#include <functional>

namespace {

// Page 0 is filled by the users' operation; its checks are reached by setting the
// user id as that operation does.
class UserPageDlg : public CommonDlg
{
public:
    using CommonDlg::userId;
};

// Switches the page without running its operation, so anything the operation would set up is
// absent. Calling it before the dialog is shown makes the page current from the start.
void showPage(CommonDlg &dialog, int page)
{
    part<QStackedWidget>(dialog, "stackedWidget")->setCurrentIndex(page);
}

void clickOK(CommonDlg &dialog)
{
    part<QPushButton>(dialog, "btnOK")->click();
}

// Runs `step` inside the dialog's own event loop once its page operation has started.
void whileOpen(QDialog &dialog, std::function<void()> step)
{
    // Must be called before the operation, which blocks; the timer then fires in the operation's
    // own loop. With the dialog as context, the step is dropped if the dialog is destroyed first.
    // Steps may capture locals by reference because the operation returns before those go out of
    // scope.
    QTimer::singleShot(0, &dialog, std::move(step));
}

// Gives the texts in the order shown, passing over prompts of another kind or title.
QStringList warnings(const Prompt::Script &script)
{
    QStringList texts;
    for (const Prompt::Shown &shown : script.shown()) {
        if (shown.kind == Prompt::Kind::Warning && shown.title == QLatin1String("Error"))
            texts.append(shown.text);
    }
    return texts;
}

// Travels through the data table as an int and is cast back in pageOperationsShowTheirPage.
enum Operation { WorkspaceSetup, GlobalCommand, EditTimer };

} // namespace

// Each row of a _data slot runs the test of the same name with a new dialog, so no row depends on
// what an earlier one typed or switched.
class TestCommonDlg : public QObject
{
    Q_OBJECT

private slots:
    void formHoldsEveryPageWidget_data();
    void formHoldsEveryPageWidget();
    void formFrame();
    void pageOperationsShowTheirPage_data();
    void pageOperationsShowTheirPage();
    void escapeNeverCloses_data();
    void escapeNeverCloses();
    void returnAcceptsOnlyInLoginPassword_data();
    void returnAcceptsOnlyInLoginPassword();
    void userPagePasswordChecks_data();
    void userPagePasswordChecks();
    void nameFieldsStopAtTheBound_data();
    void nameFieldsStopAtTheBound();
    void workspaceSetupReturnsOnOKOnly_data();
    void workspaceSetupReturnsOnOKOnly();
    void globalCommandMask_data();
    void globalCommandMask();
    void globalCommandSwitchesStartOnAndRed();
    void timerPageRoundTripsEntry();
    void timerPageShowsAndKeepsItsSite();
    void timerPageCancelLeavesEntry();
};

void TestCommonDlg::formHoldsEveryPageWidget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    // The object name doubles as the row name, so a failing row tells which widget is missing or
    // wrong.
    const auto row = [](const char *name, const char *className, const char *text) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(className) << QString::fromLatin1(text);
    };
    row("groupBox", "QGroupBox", "User property");
    row("label", "QLabel", "User name");
    row("edtUser", "QLineEdit", "");
    row("label_2", "QLabel", "Password");
    row("edtPass1", "QLineEdit", "");
    row("label_3", "QLabel", "Repeat password");
    row("edtPass2", "QLineEdit", "");
    row("label_4", "QLabel", "Active user");
    row("chkActiveUser", "QCheckBox", "");
    row("label_5", "QLabel", "Role");
    row("cbRole", "QComboBox", "");
    row("groupBox_2", "QGroupBox", "User login");
    row("label_6", "QLabel", "");
    row("label_7", "QLabel", "User");
    row("edtUseName", "QLineEdit", "");
    row("label_8", "QLabel", "Password");
    row("edtPassword", "QLineEdit", "");
    // Views have no caption to compare; their text stays blank and the test checks just name and
    // class.
    row("treeTarget", "QTreeView", "");
    row("listAction", "QListWidget", "");
    row("treeView", "QTreeView", "");
    row("label_11", "QLabel", "");
    row("groupBox_3", "QGroupBox", "Workspace param");
    row("label_9", "QLabel", "Workspace caption");
    row("edtWorkspaceCaption", "QLineEdit", "");
    row("label_10", "QLabel", "Background image");
    row("edtFileName", "QLineEdit", "");
    row("btnSelectImage", "QToolButton", "...");
    row("label_13", "QLabel", "");
    row("label_12", "QLabel", "Please confirm Alarm");
    row("alarmTable", "QTableWidget", "");
    row("chkSoundOn", "QCheckBox", "Sound is enabled");
    row("label_14", "QLabel",
        "You are going to send a global command. Please mark, what condition should be after clearing of the "
        "alarm of all energizers");
    row("label_25", "QLabel", "Zone 1");
    row("label_23", "QLabel", "Fence On/Off");
    row("btnZ1OnOff", "XYZ_SwitchButton", "");
    row("label_26", "QLabel", "Zone 2");
    row("label_27", "QLabel", "Fence On/Off");
    row("btnZ2OnOff", "XYZ_SwitchButton", "");
    row("label_30", "QLabel", "Zone 1");
    row("label_24", "QLabel", "Fence Hi/Lo");
    row("btnZ1HiLow", "XYZ_SwitchButton", "");
    row("label_29", "QLabel", "Zone 2");
    row("label_28", "QLabel", "Fence Hi/Lo");
    row("btnZ2HiLow", "XYZ_SwitchButton", "");
    row("label_16", "QLabel", "Task name:");
    row("edtTaskName", "QLineEdit", "");
    row("label_17", "QLabel", "From:");
    row("tpFrom", "QTimeEdit", "");
    row("label_18", "QLabel", "To:");
    row("tpTo", "QTimeEdit", "");
    row("chckMon", "QCheckBox", "Mon");
    row("chckTue", "QCheckBox", "Tue");
    row("chckWed", "QCheckBox", "Wed");
    row("chckThu", "QCheckBox", "Thu");
    row("chckFri", "QCheckBox", "Fri");
    row("chckSat", "QCheckBox", "Sat");
    row("chckSun", "QCheckBox", "Sun");
    row("label_15", "QLabel", "Active:");
    row("chkActive", "QCheckBox", "");
    row("label_22", "QLabel", "QX5:");
    row("edtQX5", "QLineEdit", "");
    row("label_21", "QLabel", "IOCard No:");
    row("edtCardNo", "QLineEdit", "");
    row("label_19", "QLabel", "IOCard name:");
    row("edtCardName", "QLineEdit", "");
    row("btnSelectCard", "QPushButton", "Select");
    row("label_20", "QLabel", "RelayNo:");
    row("spnRelayNo", "QSpinBox", "");
    // The ampersand belongs to the button's text, where it marks the shortcut letter.
    row("btnOK", "QPushButton", "&OK");
    row("btnCancel", "QPushButton", "&Cancel");
}

void TestCommonDlg::formHoldsEveryPageWidget()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    CommonDlg dialog;
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    // Compares the exact class: a subclass would pass a qobject_cast but fails here.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // A group box keeps its caption as title. Labels, buttons and line edits share no base class
    // with a text() method, so their text is read as a property by name. Other classes have no
    // text check.
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(box->title(), text);
    else if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget))
        QCOMPARE(widget->property("text").toString(), text);
}

// Looks at the form as constructed, before an operation has changed titles, sizes or labels.
void TestCommonDlg::formFrame()
{
    CommonDlg dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(dialog.size(), QSize(411, 361));
    auto *pages = part<QStackedWidget>(dialog, "stackedWidget");
    QCOMPARE(pages->count(), 9);
    // The page numbers in the other tests are indexes into this order, so they are one less than
    // the number in the name: index 4 is page_5.
    const QStringList pageNames{"page", "page_2", "page_3", "page_4", "page_5", "page_6", "page_7", "page_8", "page_9"};
    for (int page = 0; page < pages->count(); ++page)
        QCOMPARE(pages->widget(page)->objectName(), pageNames.at(page));
    // A new form stands on page_7, the same page the global command uses.
    QCOMPARE(pages->currentIndex(), 6);

    for (const char *name : {"edtPass1", "edtPass2", "edtPassword"})
        QCOMPARE(part<QLineEdit>(dialog, name)->echoMode(), QLineEdit::Password);
    auto *roles = part<QComboBox>(dialog, "cbRole");
    QCOMPARE(roles->count(), 3);
    QCOMPARE(roles->itemText(0), QStringLiteral("Installer"));
    QCOMPARE(roles->itemText(1), QStringLiteral("Administrator"));
    QCOMPARE(roles->itemText(2), QStringLiteral("Operator"));
    for (const char *name : {"edtQX5", "edtCardNo", "edtCardName"})
        QVERIFY(part<QLineEdit>(dialog, name)->isReadOnly());
    auto *relay = part<QSpinBox>(dialog, "spnRelayNo");
    // The relay number maps to a relay command in the timer tests, where 5 stands for
    // ActivateRelay5 and 8 for ActivateRelay8.
    QCOMPARE(relay->minimum(), 1);
    QCOMPARE(relay->maximum(), 8);
    auto *table = part<QTableWidget>(dialog, "alarmTable");
    QCOMPARE(table->columnCount(), 1);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Alarm"));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(table->alternatingRowColors());
    // isHidden() is asked because isVisible() is false for any child of a dialog that has not been
    // shown.
    QVERIFY(table->horizontalHeader()->isHidden());
    QVERIFY(table->verticalHeader()->isHidden());
    // Before an operation runs, all four switches read On and Off; globalCommand() relabels the
    // two HiLow ones.
    for (const char *name : {"btnZ1OnOff", "btnZ2OnOff", "btnZ1HiLow", "btnZ2HiLow"}) {
        auto *zoneSwitch = part<XYZ_SwitchButton>(dialog, name);
        QCOMPARE(zoneSwitch->textOn(), QStringLiteral("On"));
        QCOMPARE(zoneSwitch->textOff(), QStringLiteral("Off"));
    }

    // Cancel rejects through the form's own connection.
    dialog.show();
    // The dialog was shown just before, so its disappearance comes from this click.
    part<QPushButton>(dialog, "btnCancel")->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestCommonDlg::pageOperationsShowTheirPage_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("fixedSize");
    QTest::newRow("workspace set-up") << int(WorkspaceSetup) << 4 << "Workspace setup" << QSize(440, 300);
    // An invalid size marks an operation whose size is not checked; isValid() skips the comparison
    // for it.
    QTest::newRow("global command") << int(GlobalCommand) << 6 << "Global command" << QSize();
    QTest::newRow("timer") << int(EditTimer) << 7 << "Timer setting" << QSize();
}

void TestCommonDlg::pageOperationsShowTheirPage()
{
    QFETCH(int, operation);
    QFETCH(int, page);
    QFETCH(QString, title);
    QFETCH(QSize, fixedSize);
    CommonDlg dialog;
    // Guards against an operation that returns without running its event loop: the checks in the
    // step would then be skipped unnoticed.
    bool seen = false;
    whileOpen(dialog, [&] {
        seen = true;
        QVERIFY(dialog.isModal());
        QCOMPARE(part<QStackedWidget>(dialog, "stackedWidget")->currentIndex(), page);
        QCOMPARE(dialog.windowTitle(), title);
        if (fixedSize.isValid()) {
            // Equal minimum and maximum sizes are what make the dialog a fixed 440 by 300.
            QCOMPARE(dialog.minimumSize(), fixedSize);
            QCOMPARE(dialog.maximumSize(), fixedSize);
        }
        // Ends the operation's loop, so the call below can return.
        dialog.reject();
    });
    QString caption, image;
    TimerEntry entry;
    // The step is already queued here; each of these calls blocks until the step has rejected the
    // dialog.
    switch (Operation(operation)) {
    case WorkspaceSetup: dialog.workspaceSetup(caption, image); break;
    case GlobalCommand: dialog.globalCommand(); break;
    case EditTimer: dialog.editTimer(entry); break;
    }
    QVERIFY(seen);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestCommonDlg::escapeNeverCloses_data()
{
    QTest::addColumn<int>("page");
    // All nine pages are tried, so a page that treats Escape differently would show up.
    for (int page = 0; page < 9; ++page)
        QTest::addRow("page %d", page) << page;
}

void TestCommonDlg::escapeNeverCloses()
{
    QFETCH(int, page);
    CommonDlg dialog;
    showPage(dialog, page);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Visibility is the telling check: Rejected is 0, which is also the result of a new dialog.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Closing the window itself still rejects.
    dialog.setResult(QDialog::Accepted);
    // The result was set to Accepted just before as a marker, so finding Rejected afterwards
    // proves that closing the window set it.
    QVERIFY(dialog.close());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void TestCommonDlg::returnAcceptsOnlyInLoginPassword_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    // Return and the keypad's Enter are different key codes in Qt, so the password field gets a
    // row for each.
    QTest::newRow("log-in password, Return") << 1 << "edtPassword" << int(Qt::Key_Return) << true;
    QTest::newRow("log-in password, keypad Enter") << 1 << "edtPassword" << int(Qt::Key_Enter) << true;
    // Same page as the password but another field: what decides is the field holding the focus,
    // not the page.
    QTest::newRow("log-in user name") << 1 << "edtUseName" << int(Qt::Key_Return) << false;
    QTest::newRow("workspace caption") << 4 << "edtWorkspaceCaption" << int(Qt::Key_Return) << false;
    QTest::newRow("task name") << 7 << "edtTaskName" << int(Qt::Key_Enter) << false;
}

void TestCommonDlg::returnAcceptsOnlyInLoginPassword()
{
    QFETCH(int, page);
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(bool, accepted);
    CommonDlg dialog;
    // The page must be current before the focus is set, since a field on a hidden page cannot hold
    // it.
    showPage(dialog, page);
    dialog.show();
    dialog.activateWindow();
    // A widget has the focus only in an active window, so the test waits for activation before it
    // relies on setFocus().
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *edit = dialog.findChild<QLineEdit *>(field);
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key(key));
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
}

// Id 0 is a new user, who must be given a password; for the existing user, id 7, two empty fields
// are accepted. In both cases the fields have to match, case included. An empty warning column
// means that OK accepts the page.
void TestCommonDlg::userPagePasswordChecks_data()
{
    QTest::addColumn<int>("userId");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("warning");
    const QString mismatch = QStringLiteral("Passwords does not match!");
    const QString empty = QStringLiteral("Passwords can not be empty!");
    QTest::newRow("new user, both empty") << 0 << "" << "" << empty;
    QTest::newRow("new user, different") << 0 << "abc" << "abd" << mismatch;
    QTest::newRow("new user, same") << 0 << "s3cret" << "s3cret" << "";
    // One empty field beside a filled one is a mismatch, even for a new user; the warning about
    // empty passwords needs both fields empty.
    QTest::newRow("new user, second only") << 0 << "" << "s3cret" << mismatch;
    QTest::newRow("existing user, both empty") << 7 << "" << "" << "";
    QTest::newRow("existing user, first only") << 7 << "s3cret" << "" << mismatch;
    QTest::newRow("existing user, second only") << 7 << "" << "s3cret" << mismatch;
    QTest::newRow("existing user, same") << 7 << "n3w" << "n3w" << "";
    QTest::newRow("case differs") << 7 << "Secret" << "secret" << mismatch;
}

void TestCommonDlg::userPagePasswordChecks()
{
    QFETCH(int, userId);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, warning);
    // Has to exist before OK is clicked, as it records the warnings that the click brings up.
    Prompt::Script script;
    UserPageDlg dialog;
    // The id selects the rule for new or existing users, so it is set before the click.
    dialog.userId = userId;
    showPage(dialog, 0);
    dialog.show();
    part<QLineEdit>(dialog, "edtUser")->setText(QStringLiteral("guard"));
    part<QLineEdit>(dialog, "edtPass1")->setText(first);
    part<QLineEdit>(dialog, "edtPass2")->setText(second);
    clickOK(dialog);
    // The whole list is compared, so a second warning would fail the row as well as a missing one.
    QCOMPARE(warnings(script), warning.isEmpty() ? QStringList() : QStringList{warning});
    QCOMPARE(dialog.isVisible(), !warning.isEmpty());
    QCOMPARE(dialog.result(), warning.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // A refused page keeps what was typed.
    QCOMPARE(part<QLineEdit>(dialog, "edtPass1")->text(), first);
    QCOMPARE(part<QLineEdit>(dialog, "edtPass2")->text(), second);
}

void TestCommonDlg::nameFieldsStopAtTheBound_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("user") << "edtUser";
    QTest::newRow("workspace") << "edtWorkspaceCaption";
    QTest::newRow("timer") << "edtTaskName";
}

// A name is typed no longer than the station shows and prints names.
void TestCommonDlg::nameFieldsStopAtTheBound()
{
    QFETCH(QString, field);
    CommonDlg dialog;
    auto *edit = part<QLineEdit>(dialog, field.toLatin1().constData());
    // Types one character more than the bound; the last one must be dropped, leaving exactly
    // MaxNameLength.
    QTest::keyClicks(edit, QString(Velkor::MaxNameLength + 1, QLatin1Char('n')));
    QCOMPARE(edit->text(), QString(Velkor::MaxNameLength, QLatin1Char('n')));
}

void TestCommonDlg::workspaceSetupReturnsOnOKOnly_data()
{
    QTest::addColumn<QStringList>("fileAnswers");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("image");
    // The image comes back empty and not as "old.png", because the file field opens blank and OK
    // returns what it holds.
    QTest::newRow("OK, no file chosen") << QStringList() << true << "North fence" << "";
    QTest::newRow("OK, file chosen") << QStringList{"/maps/north.png"} << true << "North fence" << "/maps/north.png";
    // The empty answer stands for a cancelled file dialog. It also clears the earlier choice, so
    // the image ends empty and not as "/maps/north.png".
    QTest::newRow("OK, file chosen then second choice cancelled")
        << QStringList{"/maps/north.png", ""} << true << "North fence" << "";
    // A caption is typed and a file chosen here too, yet the caller's two starting values must
    // come back.
    QTest::newRow("Cancel") << QStringList{"/maps/north.png"} << false << "Workspace 1" << "old.png";
}

void TestCommonDlg::workspaceSetupReturnsOnOKOnly()
{
    QFETCH(QStringList, fileAnswers);
    QFETCH(bool, ok);
    QFETCH(QString, caption);
    QFETCH(QString, image);
    Prompt::Script script;
    // Answers are queued before the dialog runs. The step clicks the select button once for each,
    // so every answer is used up.
    for (const QString &answer : fileAnswers)
        script.answer(answer);
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        auto *captionEdit = part<QLineEdit>(dialog, "edtWorkspaceCaption");
        QCOMPARE(captionEdit->text(), QStringLiteral("Workspace 1"));
        // The old image name is not shown, although it was passed in.
        QVERIFY(part<QLineEdit>(dialog, "edtFileName")->text().isEmpty());
        captionEdit->setText(QStringLiteral("North fence"));
        for (int choice = 0; choice < fileAnswers.size(); ++choice)
            part<QAbstractButton>(dialog, "btnSelectImage")->click();
        if (ok)
            clickOK(dialog);
        else
            part<QPushButton>(dialog, "btnCancel")->click();
    });
    QString currentCaption = QStringLiteral("Workspace 1");
    QString currentImage = QStringLiteral("old.png");
    // Both strings are passed by reference and may be changed in place, so they are compared after
    // the call.
    dialog.workspaceSetup(currentCaption, currentImage);
    QCOMPARE(currentCaption, caption);
    QCOMPARE(currentImage, image);
    QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // One prompt for each click, and no other prompt on the way out.
    QCOMPARE(script.shown().size(), fileAnswers.size());
    for (const Prompt::Shown &shown : script.shown()) {
        QCOMPARE(shown.kind, Prompt::Kind::OpenFile);
        QCOMPARE(shown.title, QStringLiteral("Choose a file"));
    }
}

// Each switch is one bit, set while the switch is on: zone 1 On/Off is 1, zone 2 On/Off 2, zone 1
// Hi/Lo 4 and zone 2 Hi/Lo 8. All on gives 1 + 2 + 4 + 8 = 15, and switching off zone 1 Hi/Lo
// leaves 15 - 4 = 11.
void TestCommonDlg::globalCommandMask_data()
{
    QTest::addColumn<QStringList>("switchedOff");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("mask");
    QTest::newRow("untouched") << QStringList() << true << 15;
    QTest::newRow("all off") << QStringList{"btnZ1OnOff", "btnZ2OnOff", "btnZ1HiLow", "btnZ2HiLow"} << true << 0;
    QTest::newRow("zone 1 off") << QStringList{"btnZ1OnOff"} << true << 14;
    QTest::newRow("zone 2 off") << QStringList{"btnZ2OnOff"} << true << 13;
    QTest::newRow("zone 1 low") << QStringList{"btnZ1HiLow"} << true << 11;
    QTest::newRow("zone 2 low") << QStringList{"btnZ2HiLow"} << true << 7;
    // Cancel gives -1, which callers can tell from 0, a valid mask with all four switches off.
    QTest::newRow("cancel") << QStringList{"btnZ1OnOff"} << false << -1;
}

void TestCommonDlg::globalCommandMask()
{
    QFETCH(QStringList, switchedOff);
    QFETCH(bool, ok);
    QFETCH(int, mask);
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        // The switches start on, so a single click turns each one off. Real mouse clicks are used
        // so that the widget's own toggling is part of the test.
        for (const QString &name : switchedOff)
            QTest::mouseClick(dialog.findChild<XYZ_SwitchButton *>(name), Qt::LeftButton);
        if (ok)
            clickOK(dialog);
        else
            dialog.reject();
    });
    QCOMPARE(dialog.globalCommand(), mask);
}

void TestCommonDlg::globalCommandSwitchesStartOnAndRed()
{
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        const QStringList names{"btnZ1OnOff", "btnZ2OnOff", "btnZ1HiLow", "btnZ2HiLow"};
        for (const QString &name : names) {
            auto *zoneSwitch = dialog.findChild<XYZ_SwitchButton *>(name);
            QVERIFY(zoneSwitch->value());
            // The object name tells the two kinds apart: those with HiLow must read Hi and Lo, the
            // others On and Off.
            const bool level = name.contains(QLatin1String("HiLow"));
            QCOMPARE(zoneSwitch->textOn(), level ? QStringLiteral("Hi") : QStringLiteral("On"));
            QCOMPARE(zoneSwitch->textOff(), level ? QStringLiteral("Lo") : QStringLiteral("Off"));
            // The off side is red: an open track right of the knob once switched off.
            zoneSwitch->setValue(false);
            // grab() paints the widget at once in its present state, so there is no repaint to
            // wait for; the value must already be off by then.
            QCOMPARE(zoneSwitch->grab().toImage().pixelColor(68, 12), QColor(Qt::red));
            zoneSwitch->setValue(true);
        }
        dialog.reject();
    });
    dialog.globalCommand();
}

void TestCommonDlg::timerPageRoundTripsEntry()
{
    DataCenter center;
    Node workspace(QStringLiteral("Workspace 1"));
    Node stateRoot(QStringLiteral("Name"));
    TestSite site(center, workspace, stateRoot, QStringLiteral("North"), 2);
    // The first column holds the name the page is expected to show, the third the site's uuid as
    // text. The entry carries just the uuid, so the site has to be in place before editTimer() for
    // "North" to appear.
    site.site->columns = {QStringLiteral("North"), QVariant(), site.unit->siteUuid().toString()};

    TimerEntry entry;
    entry.uuid = QUuid::createUuid();
    entry.name = QStringLiteral("Night lights");
    entry.from = QDateTime(QDate(2026, 3, 2), QTime(21, 30));
    // The end is earlier in the day than the start, 21:30 to 06:15, and the page must return both
    // times as they are, neither swapped nor refused.
    entry.to = QDateTime(QDate(2026, 3, 2), QTime(6, 15));
    entry.firedFrom = true;
    entry.active = true;
    entry.dayMon = entry.dayWed = entry.daySun = true;
    entry.siteUuid = site.unit->siteUuid();
    entry.eqType = 0;
    entry.devName = QStringLiteral("IOCard35");
    entry.devNo = 35;
    entry.command = Velkor::ActivateRelay5;
    // editTimer() changes the entry in place, so the values to compare with are copied first.
    const TimerEntry before = entry;

    CommonDlg dialog;
    whileOpen(dialog, [&] {
        QCOMPARE(part<QLineEdit>(dialog, "edtTaskName")->text(), QStringLiteral("Night lights"));
        QCOMPARE(part<QTimeEdit>(dialog, "tpFrom")->time(), QTime(21, 30));
        QCOMPARE(part<QTimeEdit>(dialog, "tpTo")->time(), QTime(6, 15));
        QVERIFY(part<QCheckBox>(dialog, "chkActive")->isChecked());
        QVERIFY(part<QCheckBox>(dialog, "chckMon")->isChecked());
        QVERIFY(!part<QCheckBox>(dialog, "chckTue")->isChecked());
        QVERIFY(part<QCheckBox>(dialog, "chckWed")->isChecked());
        QVERIFY(part<QCheckBox>(dialog, "chckSun")->isChecked());
        QCOMPARE(part<QLineEdit>(dialog, "edtQX5")->text(), QStringLiteral("North"));
        // The name is shown as text and the uuid behind it as the tool tip.
        QCOMPARE(part<QLineEdit>(dialog, "edtQX5")->toolTip(), site.unit->siteUuid().toString());
        QCOMPARE(part<QLineEdit>(dialog, "edtCardNo")->text(), QStringLiteral("35"));
        QCOMPARE(part<QLineEdit>(dialog, "edtCardName")->text(), QStringLiteral("IOCard35"));
        // The command appears as its relay number: ActivateRelay5 shows 5, and OK turns the 5 back
        // into the command.
        QCOMPARE(part<QSpinBox>(dialog, "spnRelayNo")->value(), 5);
        clickOK(dialog);
    });
    dialog.editTimer(entry);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(entry.uuid, before.uuid);
    QCOMPARE(entry.name, before.name);
    // The page edits times of day, so the dates are left out of the comparison.
    QCOMPARE(entry.from.time(), before.from.time());
    QCOMPARE(entry.to.time(), before.to.time());
    // The step neither reads nor sets this flag; it must come through an accepted edit unchanged.
    QCOMPARE(entry.firedFrom, true);
    QCOMPARE(entry.active, true);
    // Listed from Monday to Sunday, so a lost day or two swapped days fail one comparison: Monday,
    // Wednesday and Sunday are the first, third and seventh.
    QCOMPARE(QVector<bool>({entry.dayMon, entry.dayTue, entry.dayWed, entry.dayThu, entry.dayFri, entry.daySat,
                            entry.daySun}),
             QVector<bool>({true, false, true, false, false, false, true}));
    QCOMPARE(entry.siteUuid, before.siteUuid);
    // This field does not round-trip: it went in as 0 and OK writes 3. After a cancel it stays 0,
    // as timerPageCancelLeavesEntry checks.
    QCOMPARE(int(entry.eqType), 3);
    QCOMPARE(entry.devName, before.devName);
    QCOMPARE(entry.devNo, 35);
    QCOMPARE(int(entry.command), int(Velkor::ActivateRelay5));
}

void TestCommonDlg::timerPageShowsAndKeepsItsSite()
{
    // An entry of a site that no unit holds shows no site and writes a null uuid; an
    // edited relay number and edited days go back into the entry.
    TimerEntry entry;
    entry.name = QStringLiteral("New Timer");
    // A freshly made uuid, so no site can match it.
    entry.siteUuid = QUuid::createUuid();
    entry.command = Velkor::ActivateEnerg;
    DataCenter center;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        QVERIFY(part<QLineEdit>(dialog, "edtQX5")->text().isEmpty());
        // ActivateEnerg names no relay, so the field shows 1, the bottom of its range.
        QCOMPARE(part<QSpinBox>(dialog, "spnRelayNo")->value(), 1);
        part<QSpinBox>(dialog, "spnRelayNo")->setValue(8);
        part<QCheckBox>(dialog, "chckFri")->setChecked(true);
        part<QTimeEdit>(dialog, "tpFrom")->setTime(QTime(7, 45));
        part<QLineEdit>(dialog, "edtTaskName")->setText(QStringLiteral("Gate relay"));
        clickOK(dialog);
    });
    dialog.editTimer(entry);
    QVERIFY(entry.siteUuid.isNull());
    // The edited number replaces the command altogether: ActivateEnerg went in, and relay 8 gives
    // ActivateRelay8.
    QCOMPARE(int(entry.command), int(Velkor::ActivateRelay8));
    QVERIFY(entry.dayFri);
    QCOMPARE(entry.from.time(), QTime(7, 45));
    QCOMPARE(entry.name, QStringLiteral("Gate relay"));
    QCOMPARE(int(entry.eqType), 3);
}

// The relay number and the name are changed before the dialog is rejected, so an unchanged entry
// shows that edits stay in the widgets until OK.
void TestCommonDlg::timerPageCancelLeavesEntry()
{
    TimerEntry entry;
    entry.name = QStringLiteral("Night lights");
    entry.command = Velkor::ActivateRelay2;
    entry.devNo = 34;
    CommonDlg dialog;
    whileOpen(dialog, [&] {
        QCOMPARE(part<QSpinBox>(dialog, "spnRelayNo")->value(), 2);
        part<QSpinBox>(dialog, "spnRelayNo")->setValue(6);
        part<QLineEdit>(dialog, "edtTaskName")->setText(QStringLiteral("changed"));
        dialog.reject();
    });
    dialog.editTimer(entry);
    QCOMPARE(entry.name, QStringLiteral("Night lights"));
    QCOMPARE(int(entry.command), int(Velkor::ActivateRelay2));
    QCOMPARE(entry.devNo, 34);
    // Still the value of a new entry; OK would have left 3 here.
    QCOMPARE(int(entry.eqType), 0);
}

// The class with Q_OBJECT is declared in this source file, so its moc output is included below,
// after the declaration it needs.
QTEST_MAIN(TestCommonDlg)
#include "tst_commondlg.moc"
