#pragma once

#include <QValidator>

class QLineEdit;

// Holds a line edit's text to a number of characters counted as the station's
// readers count them (Velkor::characterCount: an emoji is one), where the line
// edit's own maximum counts UTF-16 units. Typing past the bound stops at it and a
// longer paste is cut there, as the line edit's maximum would do.
class CharacterBound : public QValidator
{
    Q_OBJECT

public:
    CharacterBound(int longest, QObject *parent);

    // Bounds `edit` to `longest` characters; the validator is the edit's child.
    static void apply(QLineEdit *edit, int longest);

    State validate(QString &input, int &position) const override;

private:
    int m_longest;
};
