/*
 * Ranks sensor states by severity and translates enum values to and from key names through Qt's
 * meta-object, looking the enum up by name at run time.
 */
#include "base/vocabulary/Velkor.h"

#include <QMetaEnum>

namespace Velkor {

static QMetaEnum metaEnum(const char *enumName)
{
    const int index = staticMetaObject.indexOfEnumerator(enumName);
    return index < 0 ? QMetaEnum() : staticMetaObject.enumerator(index);
}

static int severity(SensorState state)
{
    switch (state) {
    case SensorState::Alarm:
        return 4;
    case SensorState::Maintenance:
        return 3;
    case SensorState::Inactive:
        return 2;
    case SensorState::Undefinied:
        return 1;
    case SensorState::Ready:
        return 0;
    }
    // A value outside the cases above ranks with Ready.
    return 0;
}

SensorState moreSevere(SensorState state, SensorState other)
{
    return severity(other) > severity(state) ? other : state;
}

int keyToValue(const char *enumName, const QString &key)
{
    const QMetaEnum e = metaEnum(enumName);
    if (!e.isValid() || key.isEmpty())
        return -1;
    bool ok = false;
    // Keys joined by '|' are ORed together; one unknown key fails the whole text.
    const int value = e.keysToValue(key.toLocal8Bit().constData(), &ok);
    return ok ? value : -1;
}

QString valueToKey(const char *enumName, int value)
{
    const QMetaEnum e = metaEnum(enumName);
    if (!e.isValid())
        return QString();
    // An unmatched value gives a null key, which becomes an empty string.
    return QString::fromLatin1(e.valueToKey(value));
}

} // namespace Velkor
