#pragma once

#include <QString>

// Characters as every bound of the station counts them, in its readers and its
// editors alike: Unicode code points, so that an emoji or a letter outside the
// basic plane is one character, as the operator sees it.
namespace Velkor {

int characterCount(const QString &text);
// The first `count` characters of `text`; a surrogate pair is never split.
QString leftCharacters(const QString &text, int count);

} // namespace Velkor
