#include "base/settings/SettingsWriter.h"

#include "base/diagnostics/ThreadHandOver.h"

#include <QSettings>

#include <memory>

namespace {

// QSettings writes the whole file again at a sync once any key was set, even to the
// value it holds, with a disk sync: a key is set only when what it holds differs.
// Compared as text, as the file holds it; a value of a kind that is no text is set.
void setChanged(QSettings &settings, const QString &key, const QVariant &value)
{
    if (settings.contains(key)) {
        const QVariant stored = settings.value(key);
        bool same = false;
        if (value.type() == QVariant::StringList)
            same = stored.toStringList() == value.toStringList();
        else if (value.type() == QVariant::ByteArray)
            same = stored.toByteArray() == value.toByteArray();
        else if (value.canConvert<QString>() && stored.canConvert<QString>())
            same = stored.toString() == value.toString();
        if (same)
            return;
    }
    settings.setValue(key, value);
}

} // namespace

SettingsWriter::SettingsWriter(const SettingsFile &file, QObject *parent)
    : QObject(parent)
    , m_file(file)
{
    m_thread.setObjectName(QStringLiteral("Settings writer"));
    m_worker.moveToThread(&m_thread);
}

SettingsWriter::~SettingsWriter()
{
    waitUntilWritten();
    m_thread.quit();
    m_thread.wait();
}

quint64 SettingsWriter::write(const SettingChanges &changes)
{
    quint64 request = 0;
    bool queue = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_waiting += changes;
        request = ++m_asked;
        queue = !m_writeQueued;
        m_writeQueued = true;
    }
    if (!m_thread.isRunning())
        m_thread.start();
    if (queue)
        postTo(&m_worker, [this] { writeWaiting(); });
    return request;
}

void SettingsWriter::waitUntilWritten()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_done == m_asked; });
}

void SettingsWriter::apply(QSettings &settings, const SettingChanges &changes)
{
    for (const SettingChange &change : changes) {
        if (change.value.isValid())
            setChanged(settings, change.key, change.value);
        else
            settings.remove(change.key);
    }
}

void SettingsWriter::writeWaiting()
{
    SettingChanges changes;
    quint64 covered = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        changes.swap(m_waiting);
        covered = m_asked;
        m_writeQueued = false;
    }
    emit writing();
    QString problem;
    {
        const std::unique_ptr<SettingsStore> settings = m_file.open();
        apply(*settings, changes);
        settings->save();
        problem = settings->problem();
    }
    // Posted before the write counts as over: the writer's end waits for that, and
    // only then may the writer go.
    postTo(this, [this, covered, problem] { emit written(covered, problem); });
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = covered;
    }
    m_idle.notify_all();
}
