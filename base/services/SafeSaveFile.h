#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// A file the user names, written whole or not at all, and never through a link: what
// is written goes into a new file of its own in the chosen folder, which commit()
// renames over the chosen name. A rename replaces the name itself, so a link put in
// the name's place at any moment (before the write, during it, just before the
// commit) is replaced, never the file it leads to; a name that is a link when the
// file is opened or committed is refused. The folder is held open from open() on, so
// that the file lands in the folder that was checked even if its path is turned.
//
// Use: open(QIODevice::WriteOnly), write (a QPdfWriter may draw into it), then
// commit(); cancel() or the destructor drop what was written and leave the name as
// it was.
class SafeSaveFile : public QIODevice
{
    Q_OBJECT

public:
    enum Existing {
        // A file of that name is replaced (when it passes requireStart()).
        ReplaceExisting,
        // A file of that name, whatever it is, is never replaced: the commit fails.
        KeepExisting,
    };

    explicit SafeSaveFile(const QString &path, Existing existing = ReplaceExisting, QObject *parent = nullptr);
    ~SafeSaveFile() override;

    QString path() const { return m_path; }
    // The new file's descriptor while open (to set its mode or owner); -1 otherwise.
    int handle() const { return m_fd; }
    // A file of that name is replaced only when its first bytes are these (e.g.
    // "%PDF-"): it was checked when it was chosen, and again at the commit.
    void requireStart(const QByteArray &start) { m_requiredStart = start; }

    // Only WriteOnly: makes the new file beside the name. False, errorString() saying
    // why, when the name is refused or the folder takes no file.
    bool open(OpenMode mode) override;
    // Syncs what was written and puts it in the name's place; false, the name left as
    // it was and errorString() saying why, on any failure.
    bool commit();
    // Drops what was written; the name stays as it was.
    void cancel();

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    // Why the name, as it is now, may not be replaced; empty when it may.
    QString nameRefusal() const;
    // Puts the new file in the name's place without replacing anything there.
    bool renameWithoutReplacing();
    bool fail(const QString &why);
    void dropTemporary();

    const QString m_path;
    const Existing m_existing;
    QByteArray m_requiredStart;
    QByteArray m_name;
    QByteArray m_temporaryName;
    int m_folder = -1;
    int m_fd = -1;
    bool m_writeFailed = false;
};
