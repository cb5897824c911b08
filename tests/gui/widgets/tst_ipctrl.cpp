/*
 * Drives the address control by keys, clicks and direct calls, then checks the text, focus,
 * signals and styling that result. The keyboard and mouse tests share one helper window: it is
 * built and made active first, then a field gets its text and cursor, then a key is sent and the
 * focus is read back. Tests of plain text and properties use a bare control that is not shown.
 * Functions ending in _data supply the rows that Qt Test feeds one by one to the test of the same
 * name.
 */
#include "gui/widgets/XYZ_IPCtrl.h"

#include <QFrame>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A shown, active control and its four fields, edt1 to edt4.
struct IpWindow
{
    IpWindow()
    {
        // Field names count from 1 but the list from 0, so fields[0] is edt1 and fields[3] is
        // edt4. The indices in the tests and their tables are the zero-based ones.
        for (int i = 1; i <= 4; ++i)
            fields << control.findChild<QLineEdit *>(QStringLiteral("edt%1").arg(i));
        control.show();
        // Qt reports a focus widget only while a window of the application is active. Without the
        // wait below, place() could set a focus that focusedField() does not yet see.
        control.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&control));
    }

    // Puts the cursor into field i with a text and a cursor position, as a user
    // who clicked there would have it, but without the press that locks the fields.
    void place(int i, const QString &text, int cursor)
    {
        fields[i]->setText(text);
        fields[i]->setFocus();
        // The cursor comes last because setText() moves it to the end of the new text. A negative
        // value asks for that end: "12" with -1 gives 2.
        fields[i]->setCursorPosition(cursor < 0 ? text.size() : cursor);
    }

    // The press goes to the field, the release to wherever the press moved the focus,
    // as the window system delivers them.
    void typeKey(int i, Qt::Key key)
    {
        QTest::keyPress(fields[i], key);
        QTest::keyRelease(QApplication::focusWidget(), key);
    }

    // The cast yields null when the focus is nowhere or on something other than a line edit. Null
    // is not in the list, so the result is then -1.
    int focusedField() const { return fields.indexOf(qobject_cast<QLineEdit *>(QApplication::focusWidget())); }

    XYZ_IPCtrl control;
    QList<QLineEdit *> fields;
};

} // namespace

class TestIpCtrl : public QObject
{
    Q_OBJECT

private slots:
    // A spy stores signal arguments as QVariant, so the pointer type must be known to the
    // meta-type system before the first spy is built. Qt Test runs this slot ahead of the tests.
    void initTestCase() { qRegisterMetaType<QLineEdit *>(); }
    void builtAsFourCentredFields();
    void textJoinsAndSplitsAtDots_data();
    void textJoinsAndSplitsAtDots();
    void fullFieldMovesOnAndDropsTheExtraDigit();
    void zeroFillsAndMovesOn_data();
    void zeroFillsAndMovesOn();
    void keysMoveBetweenFields_data();
    void keysMoveBetweenFields();
    void fieldsAdmitOnlyOctets_data();
    void fieldsAdmitOnlyOctets();
    void mousePressRunsHandlerAndLocksFields();
    void fieldsFollowTheApplicationPalette();
};

void TestIpCtrl::builtAsFourCentredFields()
{
    XYZ_IPCtrl control;
    QCOMPARE(control.objectName(), QStringLiteral("XYZ_IPCtrl"));
    QCOMPARE(control.minimumWidth(), 200);
    QCOMPARE(control.maximumWidth(), 200);
    const QStringList titles = {"IP1", "IP2", "IP3", "IP4"};
    for (int i = 0; i < 4; ++i) {
        auto *field = control.findChild<QLineEdit *>(QStringLiteral("edt%1").arg(i + 1));
        QVERIFY(field);
        QCOMPARE(field->windowTitle(), titles.at(i));
        QCOMPARE(field->alignment(), Qt::AlignCenter);
        QVERIFY(!field->hasFrame());
        QVERIFY(field->font().fixedPitch());
        // At the start edt1 alone is read-only; a mouse press later locks the others too.
        QCOMPARE(field->isReadOnly(), i == 0);
    }
    auto *frame = control.findChild<QFrame *>(QStringLiteral("frame"));
    QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
    QCOMPARE(frame->frameShadow(), QFrame::Sunken);
}

void TestIpCtrl::textJoinsAndSplitsAtDots_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("after");
    // A null `set` skips setAddress(), so this row reads an untouched control: four empty fields
    // joined by three dots.
    QTest::newRow("all empty") << QString() << QString() << "...";
    QTest::newRow("four numbers") << QString() << "127.0.0.20" << "127.0.0.20";
    // Two parts reach the first two fields and leave the others alone. The empty parts of "..7."
    // further down do count as parts, so they clear their fields.
    QTest::newRow("two numbers keep the rest") << "127.0.3.4" << "127.1" << "127.1.3.4";
    // A text set from code is not held to 255; that limit applies to typed keys, as
    // fieldsAdmitOnlyOctets() shows.
    QTest::newRow("unchecked part") << QString() << "300.1.2.3" << "300.1.2.3";
    QTest::newRow("extra parts ignored") << QString() << "127.0.0.4.5" << "127.0.0.4";
    QTest::newRow("empty parts clear") << "127.0.0.4" << "..7." << "..7.";
}

void TestIpCtrl::textJoinsAndSplitsAtDots()
{
    QFETCH(QString, before);
    QFETCH(QString, set);
    QFETCH(QString, after);
    XYZ_IPCtrl control;
    if (!before.isEmpty())
        control.setText(before);
    if (!set.isNull())
        control.setAddress(set);
    QCOMPARE(control.text(), after);
}

void TestIpCtrl::fullFieldMovesOnAndDropsTheExtraDigit()
{
    IpWindow w;
    QSignalSpy typed(&w.control, &XYZ_IPCtrl::signalTextChanged);
    // The text here makes a leaked key visible: the move selects "77", so a 5 that reached this
    // field would replace it.
    w.fields[2]->setText(QStringLiteral("77"));
    w.place(1, QString(), 0);

    QTest::keyClicks(w.fields[1], QStringLiteral("192"));
    QCOMPARE(w.fields[1]->text(), QStringLiteral("192"));
    QCOMPARE(w.focusedField(), 1);
    QCOMPARE(typed.count(), 3);
    QCOMPARE(typed.last().first().value<QLineEdit *>(), w.fields[1]);

    w.typeKey(1, Qt::Key_5);
    QCOMPARE(w.focusedField(), 2);
    QCOMPARE(w.fields[2]->selectedText(), QStringLiteral("77"));
    QCOMPARE(w.fields[1]->text(), QStringLiteral("192"));
    QCOMPARE(w.fields[2]->text(), QStringLiteral("77"));
}

void TestIpCtrl::zeroFillsAndMovesOn_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<int>("focused");
    QTest::newRow("empty field") << 1 << QString() << "0" << 2;
    // The second 0 does not make "00" but still moves on, and it still counts as one signal.
    QTest::newRow("field holding 0") << 2 << "0" << "0" << 3;
    QTest::newRow("last field") << 3 << QString() << "0" << 3;
    QTest::newRow("zero after a digit") << 1 << "1" << "10" << 1;
}

void TestIpCtrl::zeroFillsAndMovesOn()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, afterwards);
    QFETCH(int, focused);
    IpWindow w;
    QSignalSpy typed(&w.control, &XYZ_IPCtrl::signalTextChanged);
    w.place(field, text, -1);
    w.typeKey(field, Qt::Key_0);
    QCOMPARE(w.fields[field]->text(), afterwards);
    QCOMPARE(w.focusedField(), focused);
    // The key alone is counted: place() sets its text after the spy is built, and that adds no
    // signal.
    QCOMPARE(typed.count(), 1);
}

void TestIpCtrl::keysMoveBetweenFields_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor"); // -1: at the end
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("cursorAfter"); // in the focused field; -1: at the end
    // The cursor stands between 1 and 2 here. A period moves on even from there, while Right moves
    // on from the end and otherwise steps the cursor.
    QTest::newRow("period") << 1 << "12" << 1 << int(Qt::Key_Period) << 2 << -1;
    QTest::newRow("comma") << 0 << "10" << -1 << int(Qt::Key_Comma) << 1 << -1;
    QTest::newRow("period in the last field") << 3 << "4" << -1 << int(Qt::Key_Period) << 3 << -1;
    QTest::newRow("Right at the end") << 1 << "12" << -1 << int(Qt::Key_Right) << 2 << -1;
    QTest::newRow("Right inside the text") << 1 << "12" << 0 << int(Qt::Key_Right) << 1 << 1;
    QTest::newRow("Right in the last field") << 3 << "12" << -1 << int(Qt::Key_Right) << 3 << -1;
    QTest::newRow("Tab at the end") << 1 << "12" << -1 << int(Qt::Key_Tab) << 2 << -1;
    // In an empty field position 0 is start and end at once, so Tab moves on here and Backspace
    // moves back in the row for edt2.
    QTest::newRow("Tab in an empty field") << 2 << QString() << 0 << int(Qt::Key_Tab) << 3 << -1;
    QTest::newRow("Left at the start") << 2 << "3" << 0 << int(Qt::Key_Left) << 1 << -1;
    QTest::newRow("Left inside the text") << 2 << "34" << 1 << int(Qt::Key_Left) << 2 << 0;
    QTest::newRow("Left at the start of edt1") << 0 << "10" << 0 << int(Qt::Key_Left) << 0 << 0;
    QTest::newRow("Backspace at the start") << 3 << "9" << 0 << int(Qt::Key_Backspace) << 2 << -1;
    QTest::newRow("Backspace in an empty field") << 1 << QString() << 0 << int(Qt::Key_Backspace) << 0 << -1;
    QTest::newRow("Backspace at the start of edt1") << 0 << "10" << 0 << int(Qt::Key_Backspace) << 0 << 0;
}

void TestIpCtrl::keysMoveBetweenFields()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, key);
    QFETCH(int, focused);
    QFETCH(int, cursorAfter);
    IpWindow w;
    const QStringList texts = {"10", "12", "34", "56"};
    // Filling the neighbours gives the end of their text a known place: Left from edt3 lands in
    // "12" at position 2. place() then overwrites the text of the tested field.
    for (int i = 0; i < 4; ++i)
        w.fields[i]->setText(texts.at(i));
    w.place(field, text, cursor);

    w.typeKey(field, Qt::Key(key));

    QCOMPARE(w.focusedField(), focused);
    QLineEdit *now = w.fields[focused];
    QCOMPARE(now->cursorPosition(), cursorAfter < 0 ? now->text().size() : cursorAfter);
    // A move on selects the whole text of the next field.
    if (focused > field)
        QCOMPARE(now->selectedText(), now->text());
    // The key itself adds nothing to any field.
    QCOMPARE(w.fields[field]->text(), text);
    // Asking the control to focus its current field must change nothing, which shows that its own
    // record of that field followed the key.
    w.control.focusCurrentField();
    QCOMPARE(w.focusedField(), focused);
}

void TestIpCtrl::fieldsAdmitOnlyOctets_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("255") << "255" << "255";
    QTest::newRow("256 refuses the 6") << "256" << "25";
    QTest::newRow("leading zero") << "07" << "0";
    QTest::newRow("letters") << "1a2" << "12";
    QTest::newRow("minus sign") << "-1" << "1";
}

void TestIpCtrl::fieldsAdmitOnlyOctets()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    IpWindow w;
    // In the last field a 0 has nowhere to move on to, so the whole text is typed into one focused
    // field.
    w.place(3, QString(), 0);
    QTest::keyClicks(w.fields[3], typed);
    QCOMPARE(w.fields[3]->text(), kept);
}

void TestIpCtrl::mousePressRunsHandlerAndLocksFields()
{
    IpWindow w;
    QList<QObject *> pressed;
    w.control.setMousePressHandler([&](QObject *watched, QEvent *event) {
        QCOMPARE(event->type(), QEvent::MouseButtonPress);
        pressed << watched;
    });
    QTest::mouseClick(w.fields[2], Qt::LeftButton);
    // A click is a press and a release; one entry shows that the handler ran for the press alone.
    QCOMPARE(pressed, QList<QObject *>({w.fields[2]}));
    for (QLineEdit *field : qAsConst(w.fields))
        QVERIFY(field->isReadOnly());

    // Navigation still works in locked fields.
    w.place(2, QStringLiteral("3"), -1);
    w.typeKey(2, Qt::Key_Period);
    QCOMPARE(w.focusedField(), 3);

    w.control.clearFieldFocus();
    QCOMPARE(w.focusedField(), -1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&w.control));
}

void TestIpCtrl::fieldsFollowTheApplicationPalette()
{
    const QPalette original = QApplication::palette();
    // As a child widget, the control learns the change through the palette it inherits.
    QWidget window;
    auto *control = new XYZ_IPCtrl(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *frame = control->findChild<QFrame *>(QStringLiteral("frame"));
    auto *lastField = control->findChild<QLineEdit *>(QStringLiteral("edt4"));
    const QString base = original.color(QPalette::Base).name();
    const QString text = original.color(QPalette::Text).name();
    QCOMPARE(frame->styleSheet(), QStringLiteral("QFrame { background-color: %1; color: %2; }").arg(base, text));
    QCOMPARE(lastField->styleSheet(), QStringLiteral("QLineEdit { background: %1; color: %2; }").arg(base, text));

    QPalette dark = original;
    dark.setColor(QPalette::Base, QColor(0x20, 0x22, 0x24));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    // The new palette reaches the control through events, hence the wait. The frame is then read
    // without one, so it must be restyled by the time edt4 is.
    QTRY_COMPARE(lastField->styleSheet(), QStringLiteral("QLineEdit { background: #202224; color: #eeeeee; }"));
    QCOMPARE(frame->styleSheet(), QStringLiteral("QFrame { background-color: #202224; color: #eeeeee; }"));
    QApplication::setPalette(original);
}

QTEST_MAIN(TestIpCtrl)
#include "tst_ipctrl.moc"
