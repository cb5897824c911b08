#include "gui/session/PrivilegedWindows.h"

#include <QDialog>

#include <algorithm>
#include <utility>

PrivilegedWindows::PrivilegedWindows(QObject *parent)
    : QObject(parent)
{
}

void PrivilegedWindows::add(QDialog *window, const QString &name)
{
    prune();
    const bool listed = std::any_of(m_windows.cbegin(), m_windows.cend(),
                                    [window](const Entry &entry) { return entry.window == window; });
    if (window && !listed)
        m_windows.append({window, name});
}

void PrivilegedWindows::prune()
{
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(), [](const Entry &entry) { return !entry.window; }),
                    m_windows.end());
}

QStringList PrivilegedWindows::openNames() const
{
    QStringList names;
    for (const Entry &entry : m_windows) {
        if (entry.window && entry.window->isVisible())
            names << entry.name;
    }
    return names;
}

QStringList PrivilegedWindows::closeAll()
{
    const QStringList closed = openNames();
    // Taken off the list first: closing returns to loops that may list windows anew.
    const QList<Entry> windows = std::exchange(m_windows, {});
    for (auto entry = windows.crbegin(); entry != windows.crend(); ++entry) {
        if (!entry->window)
            continue;
        // A question, file chooser or nested set-up page over the window goes first,
        // the innermost before its parent, each ending its own loop.
        QList<QDialog *> over = entry->window->findChildren<QDialog *>();
        std::reverse(over.begin(), over.end());
        for (const QPointer<QDialog> &nested : QList<QPointer<QDialog>>(over.cbegin(), over.cend())) {
            if (nested && nested->isVisible())
                nested->done(QDialog::Rejected);
        }
        if (entry->window && entry->window->isVisible())
            entry->window->done(QDialog::Rejected);
    }
    return closed;
}
