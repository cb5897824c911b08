#pragma once

#include <QObject>
#include <QWidget>
#include <QtGlobal>

// A part of a form found by its object name. A missing one is reported by name, so
// a renamed object shows as a message rather than only as a null pointer.
template<class T = QWidget>
T *part(const QObject &form, const char *name)
{
    auto *found = form.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}
