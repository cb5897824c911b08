#pragma once

#include <QColor>
#include <QString>
#include <QVariant>

// One entry of a ComboboxDelegate list. The combo box shows `text` and carries
// `data`; `color` is only looked up by the owner (ComboboxDelegate::colorOf).
struct ComboboxItem
{
    QString text;
    QVariant data;
    QColor color;
};
