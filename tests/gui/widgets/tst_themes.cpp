// Themes change the whole application's style and palette, so they are tested in
// an executable of their own.
#include "gui/widgets/Themes.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

namespace {

// One expected palette entry. A palette holds a separate colour for each pair of group and role,
// so both are needed to name one.
struct RoleColour
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    QColor colour;
};

using Roles = QList<RoleColour>;

// The three groups that store colours of their own. QPalette::All serves for setting them together
// and cannot be used to read a colour back, hence the loops over this list.
const QList<QPalette::ColorGroup> allGroups{QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// The colour rows of a coloured theme: set for every group, then the disabled
// button colours.
Roles themeRows(const QList<QPair<QPalette::ColorRole, QColor>> &all, const QColor &disabledButton,
                const QColor &disabledButtonText)
{
    // Thirteen roles, as in Coffee, give 13 * 3 = 39 rows, less the 2 skipped ones, plus the 2
    // appended at the end: 39 again. The twelve roles of DarkBlue give 36.
    Roles rows;
    for (const auto &row : all) {
        for (QPalette::ColorGroup group : allGroups) {
            // The disabled button colours differ from the enabled ones. Without the skip the list
            // would hold two contradicting rows for the same entry, and the comparison could not
            // satisfy both.
            if (group == QPalette::Disabled
                && (row.first == QPalette::Button || row.first == QPalette::ButtonText))
                continue;
            rows.append({group, row.first, row.second});
        }
    }
    rows.append({QPalette::Disabled, QPalette::Button, disabledButton});
    rows.append({QPalette::Disabled, QPalette::ButtonText, disabledButtonText});
    return rows;
}

} // namespace

// Lets a QVariant hold the list, which QTest::addColumn and QFETCH need. The macro specialises a
// Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Roles)

class TestThemes : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and again before each data row, so a theme
    // applied by one row cannot leak into the next.
    void init();

    void constructionSetsFusionAndRecordsPalette();
    void colouredThemes_data();
    void colouredThemes();
    void brightTextKeptWhereUnset_data();
    void brightTextKeptWhereUnset();
    void defaultRestoresRecordedPalette();
    void unknownNameChangesNoColour();
    void themeNumbers_data();
    void themeNumbers();
    void secondThemeKeepsRolesTheFirstSet();
    void paletteChangeReachesWidgetsAndApplication();
    void disabledButtonUsesDisabledColour_data();
    void disabledButtonUsesDisabledColour();
    void styleSheets();
    void buttonStyleSheets_data();
    void buttonStyleSheets();
};

void TestThemes::init()
{
    // Every case starts from the look the program starts with.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The standard palette belongs to the style in force, so the style has to be set first.
    QApplication::setPalette(QApplication::style()->standardPalette());
}

void TestThemes::constructionSetsFusionAndRecordsPalette()
{
    // init() has already chosen Fusion. Switching away from it first makes sure that the
    // constructor is what brings it back.
    QApplication::setStyle(QStringLiteral("Windows"));
    Themes themes;
    // Compared in lower case because the spelling of a style's object name is not what matters
    // here.
    QCOMPARE(QApplication::style()->objectName().toLower(), QStringLiteral("fusion"));
    QCOMPARE(themes.themeName(), QStringLiteral("Default"));
    QCOMPARE(themes.currentPalette(), QGuiApplication::palette());
}

// The expected colours are written out instead of being read from Themes, so a colour changed
// there by accident shows up as a failing row. Each theme has its own block to keep its colour
// names local. A change of a theme's colours has to be repeated here, and for the button colours
// also in disabledButtonUsesDisabledColour_data().
void TestThemes::colouredThemes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Roles>("rows");
    // Shared by four of the five themes as the link colour, and by Coffee, DarkBlue and Grey as
    // the highlight too; DarkOrange uses plain blue for links.
    const QColor link(42, 130, 218);
    {
        // The theme's main colour stands for Window, AlternateBase and Button alike. The two
        // colours after the role list are the disabled button and its text.
        const QColor sand(183, 178, 128);
        QTest::newRow("Coffee") << "Coffee"
                                << themeRows({{QPalette::Window, sand},
                                              {QPalette::WindowText, Qt::black},
                                              {QPalette::Base, QColor(238, 232, 170)},
                                              {QPalette::AlternateBase, sand},
                                              {QPalette::ToolTipBase, Qt::white},
                                              {QPalette::ToolTipText, Qt::black},
                                              {QPalette::Text, Qt::black},
                                              {QPalette::Button, sand},
                                              {QPalette::ButtonText, Qt::black},
                                              {QPalette::BrightText, Qt::red},
                                              {QPalette::Link, link},
                                              {QPalette::Highlight, link},
                                              {QPalette::HighlightedText, Qt::black}},
                                             QColor(179, 174, 110), QColor(240, 240, 240));
    }
    {
        // Highlight repeats the Base colour here instead of following the link colour.
        const QColor bronze(165, 89, 1);
        QTest::newRow("Bronze") << "Bronze"
                                << themeRows({{QPalette::Window, bronze},
                                              {QPalette::WindowText, Qt::white},
                                              {QPalette::Base, QColor(207, 155, 95)},
                                              {QPalette::AlternateBase, bronze},
                                              {QPalette::ToolTipBase, Qt::white},
                                              {QPalette::ToolTipText, Qt::black},
                                              {QPalette::Text, Qt::white},
                                              {QPalette::Button, bronze},
                                              {QPalette::ButtonText, Qt::white},
                                              {QPalette::BrightText, Qt::red},
                                              {QPalette::Link, link},
                                              {QPalette::Highlight, QColor(207, 155, 95)},
                                              {QPalette::HighlightedText, Qt::black}},
                                             QColor(160, 130, 50), QColor(220, 220, 220));
    }
    {
        // There is no BrightText row, because this theme leaves that role as it finds it; a row
        // for it would tie the test to the starting palette. DarkOrange below does the same, and
        // brightTextKeptWhereUnset() covers both.
        const QColor navy(22, 57, 85);
        QTest::newRow("DarkBlue") << "DarkBlue"
                                  << themeRows({{QPalette::Window, navy},
                                                {QPalette::WindowText, Qt::white},
                                                {QPalette::Base, QColor(25, 72, 109)},
                                                {QPalette::AlternateBase, navy},
                                                {QPalette::ToolTipBase, navy},
                                                {QPalette::ToolTipText, Qt::white},
                                                {QPalette::Text, Qt::white},
                                                {QPalette::Button, navy},
                                                {QPalette::ButtonText, Qt::white},
                                                {QPalette::Link, link},
                                                {QPalette::Highlight, link},
                                                {QPalette::HighlightedText, Qt::black}},
                                               QColor(30, 90, 140), QColor(220, 220, 220));
    }
    {
        const QColor charcoal(50, 50, 50);
        const QColor orange(215, 128, 26);
        QTest::newRow("DarkOrange") << "DarkOrange"
                                    << themeRows({{QPalette::Window, charcoal},
                                                  {QPalette::WindowText, orange},
                                                  {QPalette::Base, QColor(108, 108, 108)},
                                                  {QPalette::AlternateBase, charcoal},
                                                  {QPalette::ToolTipBase, charcoal},
                                                  {QPalette::ToolTipText, orange},
                                                  {QPalette::Text, Qt::white},
                                                  {QPalette::Button, charcoal},
                                                  {QPalette::ButtonText, orange},
                                                  {QPalette::Link, Qt::blue},
                                                  {QPalette::Highlight, orange},
                                                  {QPalette::HighlightedText, Qt::white}},
                                                 QColor(100, 100, 100), QColor(220, 220, 220));
    }
    {
        // Window, AlternateBase and Button share this tone, while a disabled button is expected to
        // be lighter: 150 against 76 in each channel.
        const QColor grey(76, 76, 76);
        QTest::newRow("Grey") << "Grey"
                              << themeRows({{QPalette::Window, grey},
                                            {QPalette::WindowText, Qt::white},
                                            {QPalette::Base, QColor(108, 108, 108)},
                                            {QPalette::AlternateBase, grey},
                                            {QPalette::ToolTipBase, Qt::white},
                                            {QPalette::ToolTipText, Qt::black},
                                            {QPalette::Text, Qt::white},
                                            {QPalette::Button, grey},
                                            {QPalette::ButtonText, Qt::white},
                                            {QPalette::BrightText, Qt::red},
                                            {QPalette::Link, link},
                                            {QPalette::Highlight, link},
                                            {QPalette::HighlightedText, Qt::black}},
                                           QColor(150, 150, 150), QColor(220, 220, 220));
    }
}

void TestThemes::colouredThemes()
{
    QFETCH(QString, name);
    QFETCH(Roles, rows);
    // Taken before Themes exists, so it also exposes a change made by the constructor to a role
    // that no theme should touch.
    const QPalette before = QGuiApplication::palette();
    Themes themes;
    themes.setTheme(name);
    QCOMPARE(themes.themeName(), name);
    const QPalette applied = QGuiApplication::palette();
    QCOMPARE(themes.currentPalette(), applied);
    for (const RoleColour &row : rows) {
        // color() returns a brush's colour whatever its pattern, so a brush that paints nothing or
        // a texture could still report the right value. The pattern is therefore checked as well.
        QCOMPARE(applied.brush(row.group, row.role).style(), Qt::SolidPattern);
        QCOMPARE(applied.color(row.group, row.role), row.colour);
    }
    // Roles no theme sets keep their colours (Qt derives PlaceholderText from Text).
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid,
                                     QPalette::Shadow, QPalette::LinkVisited}) {
        for (QPalette::ColorGroup group : allGroups)
            QCOMPARE(applied.color(group, role), before.color(group, role));
    }
}

// The flag tells whether the theme sets BrightText to red or leaves it alone. It must agree with
// the presence of a BrightText row in colouredThemes_data().
void TestThemes::brightTextKeptWhereUnset_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("red");
    QTest::newRow("Coffee") << "Coffee" << true;
    QTest::newRow("Bronze") << "Bronze" << true;
    QTest::newRow("Grey") << "Grey" << true;
    QTest::newRow("DarkBlue") << "DarkBlue" << false;
    QTest::newRow("DarkOrange") << "DarkOrange" << false;
}

void TestThemes::brightTextKeptWhereUnset()
{
    QFETCH(QString, name);
    QFETCH(bool, red);
    QPalette start = QGuiApplication::palette();
    // A colour that no theme uses, so that finding it afterwards can only mean the role was left
    // alone. Without a group argument setColor() fills all three groups.
    start.setColor(QPalette::BrightText, QColor(1, 2, 3));
    QApplication::setPalette(start);
    // Built after the palette is in place, because the constructor records the palette it finds.
    Themes themes;
    themes.setTheme(name);
    QCOMPARE(QGuiApplication::palette().color(QPalette::Active, QPalette::BrightText),
             red ? QColor(Qt::red) : QColor(1, 2, 3));
}

// Going back to "Default" brings back the palette recorded at construction, with one difference:
// the inactive group takes over the highlight colours of the active group, so a selection looks
// the same when its window loses focus.
void TestThemes::defaultRestoresRecordedPalette()
{
    QPalette start = QGuiApplication::palette();
    start.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 30));
    start.setColor(QPalette::Active, QPalette::HighlightedText, QColor(40, 50, 60));
    // Different from the active highlight on purpose. If the recorded palette came back unaltered,
    // the inactive highlight would be (1, 1, 1) and not the expected (10, 20, 30).
    start.setColor(QPalette::Inactive, QPalette::Highlight, QColor(1, 1, 1));
    QApplication::setPalette(start);
    Themes themes;
    themes.setTheme(QStringLiteral("Grey"));
    // Proves that Grey really changed the window colour; otherwise the restore below would be
    // checked against a palette that had never moved.
    QVERIFY(QGuiApplication::palette().color(QPalette::Window) != start.color(QPalette::Window));

    themes.setTheme(QStringLiteral("Default"));
    const QPalette applied = QGuiApplication::palette();
    QCOMPARE(applied.color(QPalette::Inactive, QPalette::Highlight), QColor(10, 20, 30));
    QCOMPARE(applied.color(QPalette::Inactive, QPalette::HighlightedText), QColor(40, 50, 60));
    QCOMPARE(applied.color(QPalette::Window), start.color(QPalette::Window));
    // Grey sets the disabled button separately from the other groups, so its return is checked
    // separately too.
    QCOMPARE(applied.color(QPalette::Disabled, QPalette::Button), start.color(QPalette::Disabled, QPalette::Button));
    QCOMPARE(applied.color(QPalette::Active, QPalette::Highlight), QColor(10, 20, 30));
    QCOMPARE(themes.currentPalette(), applied);
}

void TestThemes::unknownNameChangesNoColour()
{
    Themes themes;
    themes.setTheme(QStringLiteral("DarkBlue"));
    const QPalette before = QGuiApplication::palette();
    // The lower-case spelling is deliberate: names are matched with regard to case, so this is not
    // Coffee. The name is still stored, while the colours of DarkBlue stay in force.
    themes.setTheme(QStringLiteral("coffee"));
    QCOMPARE(themes.themeName(), QStringLiteral("coffee"));
    const QPalette after = QGuiApplication::palette();
    for (QPalette::ColorGroup group : allGroups) {
        // Goes through the roles by number, so roles that a later Qt adds are covered without a
        // change here.
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            QCOMPARE(after.color(group, r), before.color(group, r));
        }
    }
}

void TestThemes::themeNumbers_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Default";
    QTest::newRow("1") << 1 << "Coffee";
    QTest::newRow("2") << 2 << "Bronze";
    QTest::newRow("3") << 3 << "DarkBlue";
    QTest::newRow("4") << 4 << "DarkOrange";
    QTest::newRow("5") << 5 << "Grey";
    // 6 and -1 lie just outside the enumerators 0 to 5 on either side, and both must end up as
    // "Default".
    QTest::newRow("6") << 6 << "Default";
    QTest::newRow("-1") << -1 << "Default";
}

void TestThemes::themeNumbers()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    Themes themes;
    themes.setTheme(Themes::Theme(number));
    QCOMPARE(themes.themeName(), name);
    // valueToKey() returns null for a number without an enumerator, so the two outside rows are
    // left out. For the others the enumerator's own spelling has to equal the theme name, which
    // means that renaming one requires renaming the other.
    if (number >= 0 && number <= 5)
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<Themes::Theme>().valueToKey(number)), name);
}

// A coloured theme is laid over the palette in force and not over the recorded one, so the result
// depends on the themes chosen before it. Passing through "Default" is what clears such leftovers.
void TestThemes::secondThemeKeepsRolesTheFirstSet()
{
    Themes themes;
    themes.setTheme(QStringLiteral("Coffee"));
    themes.setTheme(QStringLiteral("DarkBlue"));
    const QPalette applied = QGuiApplication::palette();
    // Confirms that the second theme did take effect before looking at what it left behind.
    QCOMPARE(applied.color(QPalette::Window), QColor(22, 57, 85));
    // DarkBlue leaves BrightText alone, so Coffee's red stays.
    QCOMPARE(applied.color(QPalette::BrightText), QColor(Qt::red));
}

void TestThemes::paletteChangeReachesWidgetsAndApplication()
{
    QWidget widget;
    widget.show();
    int applicationEvents = 0;
    struct Counter : QObject
    {
        // Points at the counter of the test function, which is declared earlier and so outlives
        // this object.
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *object, QEvent *event) override
        {
            // A filter on the application object sees the events of all objects in the main
            // thread, so the receiver has to be checked as well as the type.
            if (object == qApp && event->type() == QEvent::ApplicationPaletteChange)
                ++*count;
            // False passes the event on. Returning true would swallow it, and the widgets would
            // not learn of the new palette.
            return false;
        }
    } counter(&applicationEvents);
    qApp->installEventFilter(&counter);
    Themes themes;
    themes.setTheme(QStringLiteral("Bronze"));
    qApp->removeEventFilter(&counter);
    // At least one, not exactly one: the filter is already installed while Themes is constructed,
    // and how many events a style or palette change sends is up to Qt.
    QVERIFY(applicationEvents >= 1);
    QCOMPARE(widget.palette().color(QPalette::Window), QColor(165, 89, 1));
}

// In each row the two colours differ, so a theme that filled the disabled group with the normal
// button colour would fail.
void TestThemes::disabledButtonUsesDisabledColour_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("button");
    QTest::addColumn<QColor>("disabledButton");
    QTest::newRow("Coffee") << "Coffee" << QColor(183, 178, 128) << QColor(179, 174, 110);
    QTest::newRow("Bronze") << "Bronze" << QColor(165, 89, 1) << QColor(160, 130, 50);
    QTest::newRow("DarkBlue") << "DarkBlue" << QColor(22, 57, 85) << QColor(30, 90, 140);
    QTest::newRow("DarkOrange") << "DarkOrange" << QColor(50, 50, 50) << QColor(100, 100, 100);
    QTest::newRow("Grey") << "Grey" << QColor(76, 76, 76) << QColor(150, 150, 150);
}

void TestThemes::disabledButtonUsesDisabledColour()
{
    QFETCH(QString, name);
    QFETCH(QColor, button);
    QFETCH(QColor, disabledButton);
    Themes themes;
    themes.setTheme(name);
    QPushButton enabled(QStringLiteral("On"));
    QPushButton disabled(QStringLiteral("Off"));
    disabled.setEnabled(false);
    // Names the group explicitly, as the buttons are not shown. Leaving it to the palette's
    // current group would make the result depend on visibility and on which window is active.
    const auto shownButton = [](QWidget &w) {
        return w.palette().color(w.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Button);
    };
    QCOMPARE(shownButton(enabled), button);
    QCOMPARE(shownButton(disabled), disabledButton);
}

// The sheets are compared character by character, including spaces such as the one after the last
// brace of the first sheet. Neighbouring string pieces are joined by the compiler and add nothing
// in between.
void TestThemes::styleSheets()
{
    QCOMPARE(Themes::widgetStyleSheet(),
             QStringLiteral("QWidget:enabled {color: rgb(255, 255, 255);background-color: rgb(28,117,188);"
                            "border-color: rgb(28,117,188);border-style: solid;border-width: 1px;"
                            "border-radius: 25px;} "));
    QCOMPARE(Themes::headerStyleSheet(),
             QStringLiteral("QHeaderView::section {color: rgb(255, 255, 255);background-color: rgb(28,117,188);"
                            "color: white;padding-left: 4px;border: 1px solid rgb(28,117,188)}"));
    QCOMPARE(Themes::scrollBarStyleSheet(),
             QStringLiteral("QScrollBar:vertical {background-color: rgb(28,117,188);width: 20px;}"));
    QCOMPARE(Themes::sliderStyleSheet(),
             QStringLiteral("QSlider::groove:horizontal {height: 5px;}QSlider::handle:horizontal "
                            "{background: rgb(28,117,188);border: 1px solid #5c5c5c;width: 18px;"
                            "margin: -2px 0;border-radius: 3px;}"));
}

// The colours are the texts between the brackets of rgb(...), inserted as they are. That is why
// "12, 138, 6" keeps its spaces: the same colour written without them would not match.
void TestThemes::buttonStyleSheets_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("disabled");
    QTest::newRow("blue") << Themes::blueButtonStyleSheet() << "28,117,188" << "130,143,153";
    QTest::newRow("red") << Themes::redButtonStyleSheet() << "245,17,43" << "240,139,151";
    QTest::newRow("orange") << Themes::orangeButtonStyleSheet() << "215,128,26" << "209,132,42";
    QTest::newRow("green") << Themes::greenButtonStyleSheet() << "60,240,50" << "185,237,183";
    QTest::newRow("dark green") << Themes::darkGreenButtonStyleSheet() << "12, 138, 6" << "185,237,183";
    QTest::newRow("yellow") << Themes::yellowButtonStyleSheet() << "242,242,19" << "247,247,197";
}

void TestThemes::buttonStyleSheets()
{
    QFETCH(QString, sheet);
    QFETCH(QString, enabled);
    QFETCH(QString, disabled);
    // The enabled colour appears twice, as background and border, but the disabled colour only
    // once: the border of a disabled button is the same fixed blue in each sheet. The enabled
    // block also writes "border-width:1px" without a space where the later blocks have one, so the
    // blocks cannot share one piece of text.
    const QString expected =
        QStringLiteral("QPushButton:enabled {color: rgb(255, 255, 255);background-color: rgb(") + enabled
        + QStringLiteral(");border-color: rgb(") + enabled
        + QStringLiteral(");border-style: solid;border-width:1px;border-radius:25px;} QPushButton:disabled "
                         "{color: rgb(255, 255, 255);background-color: rgb(")
        + disabled
        + QStringLiteral(");border-color: rgb(28,117,188);border-style: solid;border-width: 1px;"
                         "border-radius: 25px;}QPushButton {border-style: solid;border-width: 1px;"
                         "border-radius: 25px;max-width:180px;max-height:40px;min-width:100px;min-height:40px;}");
    QCOMPARE(sheet, expected);
    // The same colour pair given to the general function must produce the same text as the named
    // one.
    QCOMPARE(Themes::buttonStyleSheet(enabled, disabled), expected);
}

// Creates the QApplication before the test object, which styles, palettes and widgets need in
// order to work.
QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
