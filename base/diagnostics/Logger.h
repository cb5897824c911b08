// base/diagnostics: the text log and its forwarding between processes, warnings of
// recovered problems, telemetry, the clocks, and what the station asks of the system.
#pragma once

#include <QDate>
#include <QJsonArray>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class LogServer;
class LogStore;
class QFile;
class QLocalServer;
class QLocalSocket;
class Telemetry;
struct Message;

// The station's diagnostic log: one instance for the whole program, reached through
// theLogger. Each entry is an event type, a source and a message; in text mode it
// becomes the line "<type>;<source>;<message>" of the log file, optionally preceded
// by "dd.MM.yyyy hh:mm:ss;". Calls come from the thread that owns the object; other
// threads reach write() through a queued invocation.
//
// Line breaks inside a source or message are written as blanks, so one entry is
// always one line. Callers never pass secrets (passwords, identification texts).
//
// Built without a file name, the log keeps its entries in the table Log of
// "AppLog.db" in the application directory (a connection named "LOGGER-" and an
// identity of the log, one per log) and folds
// TelemetryData entries into daily summaries (Telemetry). As a server (ipcMode 0)
// it carries out the entries and clear commands that clients of the same user send
// over a local socket; as a client (ipcMode 1) it sends them there instead.
//
// A file that cannot be opened or written (missing folder, full disk) is reported
// once through the Qt message output; every further entry tries again, and the first
// one written says, in the file and in the message output, how many were lost.
class Logger : public QObject
{
    Q_OBJECT

public:
    // Fixed to int: a forwarded entry of an unknown type arrives as -1.
    enum EventType : int { SystemInfo = 0, SystemError = 1, Event = 2, TelemetryData = 3 };
    Q_ENUM(EventType)

    // TxtFile writes lines to the file given to the constructor; SQLDB (an empty file
    // name) keeps entries in the log database.
    enum LoggerMode { TxtFile = 0, SQLDB = 1 };
    Q_ENUM(LoggerMode)

    // ipcMode: 0 receives entries forwarded by other processes under serverName,
    // 1 forwards every entry to such a process, 2 neither (the station's choice).
    enum IpcRole { Server = 0, Client = 1, NoForwarding = 2 };
    explicit Logger(const QString &fileName, int ipcMode = 2, const QString &serverName = QString(),
                    QObject *parent = nullptr);
    ~Logger() override;

    // A log left on would otherwise fill the disk, and the databases beside it, within
    // days; one backup generation of this size is kept besides the live file.
    static constexpr int DefaultMaxFileSize = 50 * 1024 * 1024;

    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }
    // Size in bytes past which the next entry first moves the file to "<fileName>.bak"
    // (replacing the older backup); 0 never rotates. When the move fails the log
    // goes on in the live file and says so once.
    void setMaxFileSize(int bytes) { maxFileSize = bytes; }
    int maxSize() const { return maxFileSize; }
    void setTimestamp(bool on) { withTimestamp = on; }
    LoggerMode mode() const { return loggerMode; }

    // The last 1000 lines of the log file, oldest first; empty when it cannot be read.
    // In database mode every entry as "<time> <source> <message>", newest first.
    QStringList readLog() const;

    // Database mode; a text log gives 0, an empty array and empty pages.
    int logCount() const;
    QJsonArray logToJson() const;
    // Page 1 holds the 500 newest entries, page 2 the next 500.
    QStringList logPage(int page) const;
    // The daily summaries of the telemetry table from `from` to `to`, both included.
    QJsonArray telemetryToJson(const QDate &from, const QDate &to) const;

    // The server of ipcMode 0, none otherwise.
    const QLocalServer *forwardingServer() const;

    // The key text of an event type; empty for a value outside the enumeration.
    static QString eventTypeText(EventType eventType);

public slots:
    void write(Logger::EventType eventType, const QString &source, const QString &message);
    // Sends a copy of `message` as it is when this log is a client.
    void write(Message *message);
    void clear();
    // Empties the telemetry summaries and their table.
    void clearTelemetry();
    // A client's connection: the server sends nothing back, so what arrives is dropped.
    void readyRead();
    // Opens the log database (database mode only).
    void started();

private:
    void carryOut(const Message &message);
    void sendCommand(const QByteArray &command);
    static void transmit(QLocalSocket *socket, const Message &message);
    void writeLine(EventType eventType, const QString &source, const QString &message);
    QByteArray formatLine(EventType eventType, const QString &source, const QString &message) const;
    void entryLost();
    void rotate();
    bool openFile(bool append);

    bool enabled = false;
    int maxFileSize = DefaultMaxFileSize;
    bool withTimestamp = false;
    QFile *file = nullptr;
    QString fileName;
    QSqlDatabase db;
    LogStore *store = nullptr;
    Telemetry *telemetry = nullptr;
    LogServer *server = nullptr;
    QLocalSocket *socket = nullptr;
    int ipcMode = 2;
    LoggerMode loggerMode = TxtFile;
    // While the file cannot be written: entries lost since the last line that was
    // written, and whether that last write left a line unfinished.
    qint64 lostEntries = 0;
    bool lineUnfinished = false;
    // After a failed rotation: the size at which the next one is tried, and whether
    // the failure was reported.
    qint64 rotationRetrySize = 0;
    bool rotationFailed = false;
};

// The most recently built log; cleared when that log is destroyed.
extern Logger *theLogger;
