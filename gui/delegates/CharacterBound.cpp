#include "gui/delegates/CharacterBound.h"

#include "base/vocabulary/Characters.h"

#include <QLineEdit>

#include <algorithm>

namespace {
// The most UTF-16 units a line edit holds.
constexpr int LineEditCapacity = 32767;
} // namespace

CharacterBound::CharacterBound(int longest, QObject *parent)
    : QValidator(parent)
    , m_longest(longest)
{
}

void CharacterBound::apply(QLineEdit *edit, int longest)
{
    // A character takes at most two units: the line edit's own maximum never cuts
    // first, short of its capacity.
    edit->setMaxLength(int(std::min<qint64>(2 * qint64(longest), LineEditCapacity)));
    auto *bound = edit->findChild<CharacterBound *>(QString(), Qt::FindDirectChildrenOnly);
    if (bound)
        bound->m_longest = longest;
    else
        edit->setValidator(new CharacterBound(longest, edit));
}

QValidator::State CharacterBound::validate(QString &input, int &position) const
{
    if (Velkor::characterCount(input) <= m_longest)
        return Acceptable;
    input = Velkor::leftCharacters(input, m_longest);
    position = std::min(position, int(input.size()));
    return Acceptable;
}
