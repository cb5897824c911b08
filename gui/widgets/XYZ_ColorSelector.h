#pragma once

#include <QMargins>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

// A colour swatch with a small button beside it, the colour editor of the parameter
// tree. The colour lives only in the swatch's style sheet; the owner connects to
// colorButton to offer a colour dialog.
class XYZ_ColorSelector : public QWidget
{
    Q_OBJECT

public:
    XYZ_ColorSelector(QWidget *parent, const QString &color);

    void setColor(const QString &color);
    // The colour text of the "rgba(...)" form read back from the swatch; any other
    // notation reads back as an empty text.
    QString color() const;
    void setLayoutMargins(QMargins margins);

    QToolButton *colorButton;

private:
    QHBoxLayout *m_layout;
};
