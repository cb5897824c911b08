/*
 * Shows a colour as the background of a small box beside a tool button. The colour is held only in
 * the box's style sheet: setColor() rewrites that text and color() cuts the value out of it again,
 * so the text built by colorBoxStyle() and the search in color() have to change together.
 */
#include "gui/widgets/XYZ_ColorSelector.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace {

// Has to equal the name after # in the style sheet below, and is also how the box is found later.
const QString colorBoxName = QStringLiteral("colorBox");

QString colorBoxStyle(const QString &color)
{
    return QStringLiteral("QWidget#colorBox {;border-width:0px;border-style:solid;border-color:rgba(0,0,0,255);"
                          "border-top-color:rgba(0,0,0,255);border-left-color:rgba(0,0,0,255);"
                          "border-right-color:rgba(0,0,0,255);border-bottom-color:rgba(0,0,0,255);"
                          "color:rgba(0,0,0,255);background-color:")
        + color + QStringLiteral(";}");
}

} // namespace

XYZ_ColorSelector::XYZ_ColorSelector(QWidget *parent, const QString &color)
    : QWidget(parent)
    , colorButton(new QToolButton(this))
    , m_layout(new QHBoxLayout(this))
{
    auto *colorBox = new QWidget(this);
    colorBox->setObjectName(colorBoxName);
    colorBox->setStyleSheet(colorBoxStyle(color));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(colorBox);
    m_layout->addWidget(colorButton);
}

void XYZ_ColorSelector::setColor(const QString &color)
{
    if (auto *colorBox = findChild<QWidget *>(colorBoxName))
        colorBox->setStyleSheet(colorBoxStyle(color));
}

QString XYZ_ColorSelector::color() const
{
    const auto *colorBox = findChild<QWidget *>(colorBoxName);
    if (!colorBox)
        return QString();
    const QString style = colorBox->styleSheet();
    // The leading semicolon belongs to the declaration before it, so background-color must not
    // become the first one in the rule.
    const QString marker = QStringLiteral(";background-color:");
    const int start = style.indexOf(marker);
    if (start < 0)
        return QString();
    // Searching from start + 1 skips the marker's own semicolon and finds the one closing the
    // declaration.
    const int end = style.indexOf(QLatin1Char(';'), start + 1);
    const QString declaration = style.mid(start + 1, end < 0 ? -1 : end - start - 1);
    // From "background-color:rgba(1,2,3,255)" this returns "rgba(1,2,3,255)". A colour set in
    // another form, such as "#ff0000", is shown but read back as an empty string.
    const int rgba = declaration.indexOf(QLatin1String("rgba"));
    return rgba < 0 ? QString() : declaration.mid(rgba);
}

void XYZ_ColorSelector::setLayoutMargins(QMargins margins)
{
    m_layout->setContentsMargins(margins);
}
