#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_backup;

// What a connection still holds of a database whose file has no name left (deleted
// under the running station): the history and the accounts live only in the file the
// station holds open and go at its close. They are copied, through SQLite's online
// backup from that very connection (its write-ahead log included), to a new file
// beside the old name, "<name>.rescued-<date>-<time>", which the operator renames back.
// The copy goes on in steps of a few megabytes between the window's other work, and is
// completed at once when the connection is about to close (Exit).
class DatabaseRescue : public QObject
{
    Q_OBJECT

public:
    // Starts copying what `db` reads to a new file beside `path`.
    DatabaseRescue(const QSqlDatabase &db, const QString &path, QObject *parent = nullptr);
    // Completes the copy, unsaid: it must end before the connection closes.
    ~DatabaseRescue() override;

    QString copyPath() const { return m_target; }
    // Copies what is left at once.
    void complete();
    // The copies made beside `path`, newest first.
    static QStringList copiesBeside(const QString &path);

signals:
    // The copy ended: `why` is empty when `copy` holds the whole database; a copy that
    // failed is removed.
    void finished(const QString &copy, const QString &why);

private:
    // Opens the new file and the backup into it from `source`: why not, or empty.
    QString start(sqlite3 *source);
    void step(int pages);
    void finish(const QString &why);

    const QString m_target;
    sqlite3 *m_copy = nullptr;
    sqlite3_backup *m_backup = nullptr;
    // Whether the new file was made here (and is removed when the copy fails).
    bool m_made = false;
    QTimer m_steps;
};
