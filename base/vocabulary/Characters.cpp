/*
 * Both functions step through the UTF-16 units by one pair test, so counts and cuts agree; a lone
 * surrogate counts as one character.
 */
#include "base/vocabulary/Characters.h"

namespace Velkor {

namespace {

// Whether a surrogate pair starts at `at`.
bool pairAt(const QString &text, int at)
{
    return text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
}

} // namespace

int characterCount(const QString &text)
{
    int count = 0;
    for (int at = 0; at < text.size(); at += pairAt(text, at) ? 2 : 1)
        ++count;
    return count;
}

QString leftCharacters(const QString &text, int count)
{
    int units = 0;
    // A `count` past the end takes the whole text, zero or less none.
    for (int taken = 0; taken < count && units < text.size(); ++taken)
        units += pairAt(text, units) ? 2 : 1;
    return text.left(units);
}

} // namespace Velkor
