#include "base/vocabulary/Velkor.h"

#include <QMetaEnum>

namespace Velkor {

static QMetaEnum metaEnum(const char *enumName)
{
    const int index = staticMetaObject.indexOfEnumerator(enumName);
    return index < 0 ? QMetaEnum() : staticMetaObject.enumerator(index);
}

int keyToValue(const char *enumName, const QString &key)
{
    const QMetaEnum e = metaEnum(enumName);
    if (!e.isValid() || key.isEmpty())
        return -1;
    bool ok = false;
    const int value = e.keysToValue(key.toLocal8Bit().constData(), &ok);
    return ok ? value : -1;
}

QString valueToKey(const char *enumName, int value)
{
    const QMetaEnum e = metaEnum(enumName);
    if (!e.isValid())
        return QString();
    return QString::fromLatin1(e.valueToKey(value));
}

} // namespace Velkor
