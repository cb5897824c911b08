/*
 * Builds application palettes from small colour tables and puts together style sheet texts from
 * the colour constants. A theme number is turned into its name, the name selects a table, and
 * apply() writes that table over a copy of the current application palette, which then becomes the
 * application's palette. The default palette is saved in the constructor, after the style is set,
 * and is the way back from a coloured theme. The style sheet functions are static and use none of
 * this state.
 */
#include "gui/widgets/Themes.h"

#include <QApplication>
#include <QEvent>
#include <QStyleFactory>

namespace {

// One coloured theme: the solid colours set for all colour groups, then the two
// disabled-button colours. An invalid colour leaves its role as it was.
struct ThemeColours
{
    // The tables below fill these fields by position. All are QColor, so a moved or inserted field
    // would shift the colours without a compile error.
    QColor window;
    QColor windowText;
    QColor base;
    QColor alternateBase;
    QColor toolTipBase;
    QColor toolTipText;
    QColor text;
    QColor button;
    QColor buttonText;
    // Left invalid by darkBlue() and darkOrange(), which so keep the bright text of the palette
    // they are laid over: after Coffee it stays red, after Default it is the default one.
    QColor brightText;
    QColor link;
    QColor highlight;
    QColor highlightedText;
    // These two go to the disabled group only; the fields above go to all groups.
    QColor disabledButton;
    QColor disabledButtonText;
};

// The link colour of every theme but DarkOrange, and the highlight of Coffee, DarkBlue and Grey.
QColor linkBlue()
{
    return QColor(42, 130, 218);
}

ThemeColours coffee()
{
    // Serves as window, alternate row and button colour at once; the other themes use their main
    // colour in the same three roles.
    const QColor sand(183, 178, 128);
    return {sand, Qt::black, QColor(238, 232, 170), sand, Qt::white, Qt::black, Qt::black, sand, Qt::black,
            Qt::red, linkBlue(), linkBlue(), Qt::black, QColor(179, 174, 110), QColor(240, 240, 240)};
}

ThemeColours bronze()
{
    const QColor bronze(165, 89, 1);
    // Both the background of input fields and lists and the highlight, so selected text stands out
    // there by turning from white to black.
    const QColor light(207, 155, 95);
    return {bronze, Qt::white, light, bronze, Qt::white, Qt::black, Qt::white, bronze, Qt::white,
            Qt::red, linkBlue(), light, Qt::black, QColor(160, 130, 50), QColor(220, 220, 220)};
}

ThemeColours darkBlue()
{
    const QColor navy(22, 57, 85);
    // Tool tips take the window's colours here and in darkOrange(); the other three themes show
    // them black on white.
    return {navy, Qt::white, QColor(25, 72, 109), navy, navy, Qt::white, Qt::white, navy, Qt::white,
            QColor(), linkBlue(), linkBlue(), Qt::black, QColor(30, 90, 140), QColor(220, 220, 220)};
}

ThemeColours darkOrange()
{
    const QColor charcoal(50, 50, 50);
    // Used for text on windows, buttons and tool tips and for the highlight, while text in input
    // fields is white.
    const QColor orange(215, 128, 26);
    return {charcoal, orange, QColor(108, 108, 108), charcoal, charcoal, orange, Qt::white, charcoal, orange,
            QColor(), Qt::blue, orange, Qt::white, QColor(100, 100, 100), QColor(220, 220, 220)};
}

ThemeColours grey()
{
    const QColor grey(76, 76, 76);
    return {grey, Qt::white, QColor(108, 108, 108), grey, Qt::white, Qt::black, Qt::white, grey, Qt::white,
            Qt::red, linkBlue(), linkBlue(), Qt::black, QColor(150, 150, 150), QColor(220, 220, 220)};
}

void setAll(QPalette &palette, QPalette::ColorRole role, const QColor &colour)
{
    // An invalid colour means "not set by this theme"; without the check its brush would overwrite
    // the role.
    if (colour.isValid())
        palette.setBrush(QPalette::All, role, QBrush(colour));
}

void apply(QPalette &palette, const ThemeColours &c)
{
    setAll(palette, QPalette::Window, c.window);
    setAll(palette, QPalette::WindowText, c.windowText);
    setAll(palette, QPalette::Base, c.base);
    setAll(palette, QPalette::AlternateBase, c.alternateBase);
    setAll(palette, QPalette::ToolTipBase, c.toolTipBase);
    setAll(palette, QPalette::ToolTipText, c.toolTipText);
    setAll(palette, QPalette::Text, c.text);
    setAll(palette, QPalette::Button, c.button);
    setAll(palette, QPalette::ButtonText, c.buttonText);
    setAll(palette, QPalette::BrightText, c.brightText);
    setAll(palette, QPalette::Link, c.link);
    setAll(palette, QPalette::Highlight, c.highlight);
    setAll(palette, QPalette::HighlightedText, c.highlightedText);
    // Has to follow the calls above: QPalette::All includes the disabled group, so a later setAll
    // for the button roles would wipe out these two colours.
    palette.setBrush(QPalette::Disabled, QPalette::Button, QBrush(c.disabledButton));
    palette.setBrush(QPalette::Disabled, QPalette::ButtonText, QBrush(c.disabledButtonText));
}

} // namespace

Themes::Themes(QObject *parent)
    : QObject(parent)
    , m_themeName(QStringLiteral("Default"))
{
    // Acts on the whole application as soon as a Themes object is made, before any setTheme call.
    // QApplication takes ownership of the style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Read after the style is set: the style brings its own standard palette.
    m_defaultPalette = QGuiApplication::palette();
    m_currentPalette = m_defaultPalette;
}

void Themes::setTheme(const QString &name)
{
    // The starting point for the coloured themes, so roles that no table lists, such as Light or
    // Mid, carry over from the palette in force.
    QPalette palette = QGuiApplication::palette();
    m_themeName = name;

    if (name == QLatin1String("Default")) {
        palette = m_defaultPalette;
        // Selections keep their active colours when the window loses focus. The coloured themes
        // need no such step, since setAll gives all groups the same highlight.
        palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                         QBrush(palette.brush(QPalette::Active, QPalette::Highlight).color()));
        palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                         QBrush(palette.brush(QPalette::Active, QPalette::HighlightedText).color()));
    } else if (name == QLatin1String("Coffee")) {
        apply(palette, coffee());
    } else if (name == QLatin1String("Bronze")) {
        apply(palette, bronze());
    } else if (name == QLatin1String("DarkBlue")) {
        apply(palette, darkBlue());
    } else if (name == QLatin1String("DarkOrange")) {
        apply(palette, darkOrange());
    } else if (name == QLatin1String("Grey")) {
        apply(palette, grey());
    }

    m_currentPalette = palette;
    QApplication::setPalette(palette);
    // Sent, not posted, so it is handled before this returns and may live on the stack. Both
    // palettes are set by now, so whoever reacts to it finds the new colours.
    QEvent paletteChange(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &paletteChange);
}

void Themes::setTheme(Theme theme)
{
    // Each named case returns; Default and numbers outside the enum, such as 9, reach the last
    // line.
    switch (theme) {
    case Coffee:
        setTheme(QStringLiteral("Coffee"));
        return;
    case Bronze:
        setTheme(QStringLiteral("Bronze"));
        return;
    case DarkBlue:
        setTheme(QStringLiteral("DarkBlue"));
        return;
    case DarkOrange:
        setTheme(QStringLiteral("DarkOrange"));
        return;
    case Grey:
        setTheme(QStringLiteral("Grey"));
        return;
    case Default:
        break;
    }
    setTheme(QStringLiteral("Default"));
}

QString Themes::widgetStyleSheet()
{
    // The selector is a bare QWidget, so the rule also reaches the enabled children of the widget
    // it is set on. Disabled widgets keep their look.
    return QStringLiteral("QWidget:enabled {color: rgb(255, 255, 255);background-color: rgb(") + colorBlue
        + QStringLiteral(");border-color: rgb(") + colorBlue
        + QStringLiteral(");border-style: solid;border-width: 1px;border-radius: 25px;} ");
}

QString Themes::headerStyleSheet()
{
    // The border has the colour of the background, so neighbouring sections show no line between
    // them.
    return QStringLiteral("QHeaderView::section {color: rgb(255, 255, 255);background-color: rgb(") + colorBlue
        + QStringLiteral(");color: white;padding-left: 4px;border: 1px solid rgb(") + colorBlue + QStringLiteral(")}");
}

QString Themes::scrollBarStyleSheet()
{
    // Matches vertical bars only; horizontal ones are left as they are.
    return QStringLiteral("QScrollBar:vertical {background-color: rgb(") + colorBlue + QStringLiteral(");width: 20px;}");
}

QString Themes::sliderStyleSheet()
{
    // The negative margin lets the handle stand out 2 pixels above and below the 5-pixel groove,
    // which makes it 9 pixels high.
    return QStringLiteral("QSlider::groove:horizontal {height: 5px;}QSlider::handle:horizontal {background: rgb(")
        + colorBlue + QStringLiteral(");border: 1px solid #5c5c5c;width: 18px;margin: -2px 0;border-radius: 3px;}");
}

// Both arguments have to be "r,g,b" texts, as they are put inside "rgb(" and ")". The last rule
// has no state and so holds for enabled and disabled buttons alike: 100 to 180 pixels wide and 40
// high.
QString Themes::buttonStyleSheet(const QString &enabled, const QString &disabled)
{
    // The disabled border stays blue whatever the colour pair.
    return QStringLiteral("QPushButton:enabled {color: rgb(255, 255, 255);background-color: rgb(") + enabled
        + QStringLiteral(");border-color: rgb(") + enabled
        + QStringLiteral(");border-style: solid;border-width:1px;border-radius:25px;} "
                         "QPushButton:disabled {color: rgb(255, 255, 255);background-color: rgb(")
        + disabled
        + QStringLiteral(");border-color: rgb(28,117,188);border-style: solid;border-width: 1px;border-radius: 25px;}"
                         "QPushButton {border-style: solid;border-width: 1px;border-radius: 25px;max-width:180px;"
                         "max-height:40px;min-width:100px;min-height:40px;}");
}

QString Themes::blueButtonStyleSheet()
{
    // When disabled, the face turns grey inside a border that keeps the enabled blue.
    return buttonStyleSheet(colorBlue, colorBlueDisabled);
}

QString Themes::redButtonStyleSheet()
{
    return buttonStyleSheet(colorRed, colorRedDisabled);
}

QString Themes::orangeButtonStyleSheet()
{
    return buttonStyleSheet(colorOrange, colorOrangeDisabled);
}

QString Themes::greenButtonStyleSheet()
{
    return buttonStyleSheet(colorGreen, colorGreenDisabled);
}

QString Themes::darkGreenButtonStyleSheet()
{
    // The disabled colour equals that of the green button, so the two differ only while enabled.
    return buttonStyleSheet(colorDarkGreen, colorDarkGreenDisabled);
}

QString Themes::yellowButtonStyleSheet()
{
    return buttonStyleSheet(colorYellow, colorYellowDisabled);
}
