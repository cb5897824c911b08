#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

// Colours of the coloured-button style sheets, written as "r,g,b" to go inside
// "rgb(" and ")". Each button colour has an enabled and a disabled text.
inline const QString colorBlue = QStringLiteral("28,117,188");
inline const QString colorBlueDisabled = QStringLiteral("130,143,153");
inline const QString colorRed = QStringLiteral("245,17,43");
inline const QString colorRedDisabled = QStringLiteral("240,139,151");
inline const QString colorOrange = QStringLiteral("215,128,26");
inline const QString colorOrangeDisabled = QStringLiteral("209,132,42");
inline const QString colorGreen = QStringLiteral("60,240,50");
inline const QString colorGreenDisabled = QStringLiteral("185,237,183");
inline const QString colorDarkGreen = QStringLiteral("12, 138, 6");
inline const QString colorDarkGreenDisabled = QStringLiteral("185,237,183");
inline const QString colorYellow = QStringLiteral("242,242,19");
inline const QString colorYellowDisabled = QStringLiteral("247,247,197");

// Applies the station's look to the whole application: the Fusion style and one of
// six named palettes. A short-lived tool: construct it, call setTheme, delete it;
// the applied palette stays. "Default" is the application palette as it was when
// the object was constructed.
class Themes : public QObject
{
    Q_OBJECT

public:
    enum Theme { Default = 0, Coffee = 1, Bronze = 2, DarkBlue = 3, DarkOrange = 4, Grey = 5 };
    Q_ENUM(Theme)

    explicit Themes(QObject *parent = nullptr);

    // A name that is none of the six (compared case-sensitively) applies the current
    // application palette unchanged; the name is still kept.
    void setTheme(const QString &name);
    // Numbers outside the enum apply "Default".
    void setTheme(Theme theme);

    QString themeName() const { return m_themeName; }
    QPalette currentPalette() const { return m_currentPalette; }

    static QString widgetStyleSheet();
    static QString headerStyleSheet();
    static QString scrollBarStyleSheet();
    static QString sliderStyleSheet();
    static QString buttonStyleSheet(const QString &enabled, const QString &disabled);
    static QString blueButtonStyleSheet();
    static QString redButtonStyleSheet();
    static QString orangeButtonStyleSheet();
    static QString greenButtonStyleSheet();
    static QString darkGreenButtonStyleSheet();
    static QString yellowButtonStyleSheet();

private:
    QPalette m_defaultPalette;
    QPalette m_currentPalette;
    QString m_themeName;
};
