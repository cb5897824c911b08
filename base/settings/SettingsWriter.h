#pragma once

#include "base/settings/SettingsFile.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVector>

#include <condition_variable>
#include <mutex>

class QSettings;

// One change a save makes to setting.ini: `value` under `key`, or the key removed
// when `value` is invalid.
struct SettingChange
{
    QString key;
    QVariant value;
};
using SettingChanges = QVector<SettingChange>;

// Writes changes of the settings to setting.ini on a thread of its own, so that the
// window's thread never waits for the file and its disk sync. The writes run one
// after the other in the order asked, each on the file as it is when it runs (what
// another part of the station wrote there before stays), through the store that
// SettingsFile opens: its target check and its safe save hold for every write.
// Changes asked while an earlier write still waits for its turn join it, and that
// one write answers for them all. The thread starts with the first write; the
// writer's end waits for the last one, so that what was asked is on disk.
class SettingsWriter : public QObject
{
    Q_OBJECT

public:
    explicit SettingsWriter(const SettingsFile &file, QObject *parent = nullptr);
    ~SettingsWriter() override;

    // Returns at once with the number of this request, counted from 1; written()
    // answers for it.
    quint64 write(const SettingChanges &changes);
    // Returns once every write asked so far is over. A store opened on another
    // thread while a write waits would read what the write then replaces, and put
    // it back at its own save.
    void waitUntilWritten();

    // Sets each change in `settings`; a value the file holds already, as text, is
    // left alone, so that a save that changes nothing writes nothing.
    static void apply(QSettings &settings, const SettingChanges &changes);

signals:
    // Emitted on the writer's thread as a write starts, before the file is read.
    void writing();
    // The writes asked up to request `lastRequest` are over: on disk when `problem`
    // is empty, else setting.ini was left as it was for the reason it names.
    void written(quint64 lastRequest, const QString &problem);

private:
    // On the writer's thread: the changes waiting, in one write.
    void writeWaiting();

    const SettingsFile m_file;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    SettingChanges m_waiting;
    bool m_writeQueued = false;
    quint64 m_asked = 0;
    quint64 m_done = 0;
    QThread m_thread;
    QObject m_worker; // lives on m_thread: queued calls to it run there
};
