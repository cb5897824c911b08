/*
 * Checks a message dialog in its modal and non-modal modes, the spinner inside it, and a plain
 * debug panel. The modal calls block until the dialog closes, so a test first queues the click or
 * key press with whileOpen and then makes the call, whose return value is the answer. The dialog
 * keeps state between calls: added buttons, their numbering and the visible areas carry over, and
 * several tests reuse one dialog to pin down what each mode keeps or resets.
 */
#include "gui/widgets/DebugWidget.h"
#include "gui/widgets/InfoDlg.h"
#include "gui/widgets/WaitingSpinnerWidget.h"

#include "FormParts.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QtTest>

#include <functional>

namespace {

// The buttons of the button row, left to right.
QStringList buttonRow(InfoDlg &dialog)
{
    QStringList texts;
    QLayout *row = dialog.findChild<QLayout *>(QStringLiteral("btnLayout"));
    // Layout items that hold no widget, such as spacers, give a null widget; the cast passes the
    // null on and they are skipped.
    for (int i = 0; i < row->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(row->itemAt(i)->widget()))
            texts << button->text();
    }
    return texts;
}

// Searches by the visible text, so texts have to be unique within a dialog; null means there is no
// such button.
QPushButton *button(InfoDlg &dialog, const QString &text)
{
    for (QPushButton *candidate : dialog.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Runs `step` inside the dialog's own modal loop, once it has started.
void whileOpen(QDialog &dialog, std::function<void()> step)
{
    // Has to be called before the blocking call. A zero timer fires only when an event loop runs,
    // and the next one to run is the dialog's own. Steps may capture locals by reference, because
    // the test function is still waiting in that call when they run.
    QTimer::singleShot(0, &dialog, std::move(step));
}

QImage iconImage(QStyle::StandardPixmap kind)
{
    // Rendered at the same 32 by 32 size as the dialog's icon, since the images are compared pixel
    // by pixel.
    return QApplication::style()->standardIcon(kind).pixmap(32, 32).toImage();
}

} // namespace

class TestInfoDlg : public QObject
{
    Q_OBJECT

private slots:
    void typeSetsCaptionAndIcon_data();
    void typeSetsCaptionAndIcon();
    void buttonAnswers_data();
    void buttonAnswers();
    void secondButtonCallKeepsTheFirstButtons();
    void okAcceptsAndAnswersZero();
    void nonModalModesRemoveAddedButtons();
    void progressShowsOkOnlyWhenFull_data();
    void progressShowsOkOnlyWhenFull();
    void spinnerTurnsWhileWaiting();
    void languageChangeRestoresFormTexts();
    void debugWidgetIsAnEmptyPanel();
};

void TestInfoDlg::typeSetsCaptionAndIcon_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("1") << 1u << "Information" << int(QStyle::SP_MessageBoxInformation);
    QTest::newRow("2") << 2u << "Warning" << int(QStyle::SP_MessageBoxWarning);
    QTest::newRow("3") << 3u << "Critical" << int(QStyle::SP_MessageBoxCritical);
    QTest::newRow("4") << 4u << "Question" << int(QStyle::SP_MessageBoxQuestion);
    // Numbers outside 1 to 4 fall back to the information caption and icon; 0 and 5 test both
    // sides of the range.
    QTest::newRow("0") << 0u << "Information" << int(QStyle::SP_MessageBoxInformation);
    QTest::newRow("5") << 5u << "Information" << int(QStyle::SP_MessageBoxInformation);
}

void TestInfoDlg::typeSetsCaptionAndIcon()
{
    QFETCH(uint, type);
    QFETCH(int, icon);
    InfoDlg dialog(type);
    // QTEST compares with the named column of the current row, so the caption needs no QFETCH.
    QTEST(part<QLabel>(dialog, "lblCaption")->text(), "caption");
    QCOMPARE(part<QLabel>(dialog, "lblIcon")->pixmap(Qt::ReturnByValue).toImage(),
             iconImage(QStyle::StandardPixmap(icon)));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(part<QFrame>(dialog, "bg")->styleSheet().contains(QStringLiteral("border-radius: 10px")));
    // isHidden is asked rather than isVisible: this dialog is never shown, so its children would
    // all report not visible, whether hidden on purpose or not.
    QVERIFY(part<QProgressBar>(dialog, "progressBar")->isHidden());
    QVERIFY(part<QWidget>(dialog, "widget")->isHidden());
}

void TestInfoDlg::buttonAnswers_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("closingSignals");
    // Answers count the buttons from 1 in the order given, so "No" answers 2. Escape presses no
    // button: it answers 0 and sends no closing signal.
    QTest::newRow("second button") << false << 2 << 1;
    QTest::newRow("escape") << true << 0 << 0;
}

void TestInfoDlg::buttonAnswers()
{
    QFETCH(bool, escape);
    InfoDlg dialog(4);
    QSignalSpy closing(&dialog, &InfoDlg::closing);
    whileOpen(dialog, [&] {
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            button(dialog, QStringLiteral("No"))->click();
    });
    QTEST(dialog.execButtons(QStringLiteral("Go on?"), {QStringLiteral("Yes"), QStringLiteral("No")}), "answer");
    QTEST(closing.count(), "closingSignals");
    QCOMPARE(part<QLabel>(dialog, "lblText")->text(), QStringLiteral("Go on?"));
    // While added buttons offer the answers, the built-in OK button is hidden.
    QVERIFY(part<QPushButton>(dialog, "btnOK")->isHidden());
    QVERIFY(dialog.windowFlags() & Qt::X11BypassWindowManagerHint);
}

void TestInfoDlg::secondButtonCallKeepsTheFirstButtons()
{
    InfoDlg dialog(1);
    whileOpen(dialog, [&] { button(dialog, QStringLiteral("A"))->click(); });
    QCOMPARE(dialog.execButtons(QStringLiteral("first"), {QStringLiteral("A"), QStringLiteral("B")}), 1);

    whileOpen(dialog, [&] { button(dialog, QStringLiteral("C"))->click(); });
    // Numbering goes on across calls: A and B took 1 and 2, so C answers 3 although it is the only
    // button of its call. Callers reusing a dialog cannot take the answer as an index into the
    // list they just passed.
    QCOMPARE(dialog.execButtons(QStringLiteral("second"), {QStringLiteral("C")}), 3);
    // Each call puts its group in front of the earlier ones but keeps the order within the group,
    // and OK stays last.
    QCOMPARE(buttonRow(dialog), (QStringList{"C", "A", "B", "OK"}));
}

void TestInfoDlg::okAcceptsAndAnswersZero()
{
    InfoDlg dialog(1);
    QSignalSpy closing(&dialog, &InfoDlg::closing);
    whileOpen(dialog, [&] { part<QPushButton>(dialog, "btnOK")->click(); });
    // Here the result is the dialog's own result code, not a button number as in execButtons.
    QCOMPARE(dialog.execText(QStringLiteral("Saved")), int(QDialog::Accepted));
    QCOMPARE(closing.count(), 1);
    // Equal minimum and maximum sizes mean that the dialog cannot be resized by the user.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
}

void TestInfoDlg::nonModalModesRemoveAddedButtons()
{
    InfoDlg dialog(1);
    // Closing from within the loop ends execButtons without a button being pressed; only the
    // buttons it added matter here.
    whileOpen(dialog, [&] { dialog.close(); });
    dialog.execButtons(QStringLiteral("?"), {QStringLiteral("A"), QStringLiteral("B")});
    dialog.showWaiting(QStringLiteral("Please wait"));
    // Buttons added for a question would have no caller waiting for their answer in a non-modal
    // mode, so only OK remains.
    QCOMPARE(buttonRow(dialog), QStringList{"OK"});
    QVERIFY(dialog.isVisible());
    QVERIFY(!part<QWidget>(dialog, "widget")->isHidden());

    whileOpen(dialog, [&] { dialog.close(); });
    dialog.execButtons(QStringLiteral("?"), {QStringLiteral("C")});
    dialog.showProgress(QStringLiteral("Copying"), 10);
    QCOMPARE(buttonRow(dialog), QStringList{"OK"});
    // Modes keep what earlier ones showed: the spinner area stays.
    QVERIFY(!part<QWidget>(dialog, "widget")->isHidden());

    dialog.showText(QStringLiteral("Done"));
    // showText hides the spinner area but leaves the progress bar from the previous mode in place,
    // so modes do not all start from the same state.
    QVERIFY(part<QWidget>(dialog, "widget")->isHidden());
    QVERIFY(!part<QProgressBar>(dialog, "progressBar")->isHidden());
    // The flag set for the modal question has to be gone again.
    QVERIFY(!(dialog.windowFlags() & Qt::X11BypassWindowManagerHint));
    QVERIFY(dialog.windowFlags() & Qt::Tool);
}

void TestInfoDlg::progressShowsOkOnlyWhenFull_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("okVisible");
    QTest::newRow("full") << 100.0 << 100 << true;
    // The fraction is cut off, not rounded: 99.7 shows as 99. Rounding would show a full bar while
    // OK is still missing.
    QTest::newRow("almost") << 99.7 << 99 << false;
    QTest::newRow("start") << 0.0 << 0 << false;
}

void TestInfoDlg::progressShowsOkOnlyWhenFull()
{
    QFETCH(double, value);
    InfoDlg dialog(1);
    dialog.showProgress(QStringLiteral("Copying"), value);
    QTEST(part<QProgressBar>(dialog, "progressBar")->value(), "shown");
    // isVisible also depends on the dialog being on screen, so this shows as well that
    // showProgress opened it.
    QTEST(part<QPushButton>(dialog, "btnOK")->isVisible(), "okVisible");
    QCOMPARE(part<QLabel>(dialog, "lblText")->text(), QStringLiteral("Copying"));
}

void TestInfoDlg::spinnerTurnsWhileWaiting()
{
    QWidget parent;
    parent.resize(400, 300);
    // The spinner is looked at before any mode has run, to show that creating the dialog does not
    // start it.
    InfoDlg dialog(1, &parent);
    WaitingSpinnerWidget *spinner = dialog.spinner();
    QVERIFY(!spinner->isSpinning());

    dialog.showWaiting(QStringLiteral("Connecting"));
    QVERIFY(spinner->isSpinning());
    QVERIFY(spinner->isVisible());
    // The spinner shows activity only: what lies around it stays usable.
    QVERIFY(part<QWidget>(dialog, "widget")->isEnabled());
    const int first = spinner->currentLine();
    // The current line advances with time; the wait runs the event loop that this needs.
    QTRY_VERIFY(spinner->currentLine() != first);

    const QWidget *area = part<QWidget>(dialog, "widget");
    QCOMPARE(spinner->geometry().center().x(), area->rect().center().x());

    QImage drawn(spinner->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without the fill leftover memory could pass for
    // drawn pixels.
    drawn.fill(Qt::transparent);
    spinner->render(&drawn);
    bool anyInk = false;
    // Both loop conditions test the flag, so the scan ends at the first pixel that is not fully
    // transparent.
    for (int y = 0; y < drawn.height() && !anyInk; ++y) {
        for (int x = 0; x < drawn.width() && !anyInk; ++x)
            anyInk = qAlpha(drawn.pixel(x, y)) > 0;
    }
    QVERIFY(anyInk);

    spinner->stop();
    QVERIFY(!spinner->isSpinning());
    QVERIFY(!spinner->isVisible());
}

void TestInfoDlg::languageChangeRestoresFormTexts()
{
    InfoDlg dialog(3);
    dialog.setText(QStringLiteral("Disk full"));
    dialog.setButtonText(QStringLiteral("Close"));
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once and does not take ownership, so a local event object is fine and
    // the texts can be checked on the next line.
    QApplication::sendEvent(&dialog, &change);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dialog"));
    // The form's texts come back without the type being applied again: a dialog of type 3,
    // captioned "Critical", now reads "Information". Texts set by the caller are lost too and have
    // to be set again after a language change.
    QCOMPARE(part<QLabel>(dialog, "lblCaption")->text(), QStringLiteral("Information"));
    QCOMPARE(part<QLabel>(dialog, "lblText")->text(), QStringLiteral("TextLabel"));
    // A QLabel holds either text or a pixmap, so putting the form's text back also removes the
    // icon.
    QCOMPARE(part<QLabel>(dialog, "lblIcon")->text(), QStringLiteral("TextLabel"));
    QCOMPARE(part<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("OK"));
}

void TestInfoDlg::debugWidgetIsAnEmptyPanel()
{
    DebugWidget widget;
    QCOMPARE(widget.objectName(), QStringLiteral("DebugWidget"));
    QCOMPARE(widget.windowTitle(), QStringLiteral("Form"));
    // Read before the widget is shown, as showing it may let the window system change the size.
    QCOMPARE(widget.size(), QSize(542, 346));
    auto *clear = part<QPushButton>(widget, "btnClear");
    QCOMPARE(clear->text(), QStringLiteral("Clear"));
    QCOMPARE(part<QStackedWidget>(widget, "stackedWidget")->count(), 0);

    widget.show();
    // The layout has placed the children only once the widget is shown; positions read earlier
    // would not be final.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The button heads the right-hand column, with free space to its right.
    const QRect buttonRect = clear->geometry();
    const QRect pages = part<QStackedWidget>(widget, "stackedWidget")->geometry();
    QVERIFY(buttonRect.left() > part<QWidget>(widget, "widget")->geometry().right());
    QVERIFY(buttonRect.bottom() < pages.top());
    // The margin of 40 pixels tells a button of its natural width from one stretched across the
    // column.
    QVERIFY(buttonRect.right() < pages.right() - 40);
    clear->click(); // connected to nothing: changes nothing
    QCOMPARE(part<QStackedWidget>(widget, "stackedWidget")->count(), 0);
}

// The test object is created by this macro, which needs the class to be complete and so stands
// after it.
QTEST_MAIN(TestInfoDlg)
#include "tst_infodlg.moc"
