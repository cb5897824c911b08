// velkor-account: adds an account to the station's database, so that the first
// login of a fresh installation is possible without any built-in password.
//
//   velkor-account [--database FILE] NAME ROLE
//
// ROLE is Installer, Administrator or Operator (or 0, 1, 2). The password is read
// from the terminal without echo (typed twice), or as the first line of standard
// input when that is not a terminal; never from the command line, where other users
// could read it. Neither the password nor its hash is ever printed.

#include "base/admin/Accounts.h"
#include "base/database/AppDatabase.h"
#include "base/files/AppPaths.h"
#include "base/vocabulary/Characters.h"
#include "base/vocabulary/Velkor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <sodium.h>

#include <QFile>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

enum ExitCode { Success = 0, Refused = 1, Usage = 2 };

const char *const connectionName = "velkor-account";

// The terminal's settings while echo is off, so that an interrupt can put them back.
termios savedTerminal;
volatile sig_atomic_t echoIsOff = 0;

void restoreEchoAndDie(int signal)
{
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One line of standard input without its line end; false at the end of input.
bool readLine(std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void wipe(std::string &text)
{
    if (!text.empty())
        sodium_memzero(&text[0], text.size());
    text.clear();
}

bool readHidden(const char *prompt, std::string &line)
{
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return false;
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    std::signal(SIGINT, restoreEchoAndDie);
    std::signal(SIGTERM, restoreEchoAndDie);
    echoIsOff = 1;
    // Echo goes off before the prompt shows, so that nothing typed after it is echoed.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    const bool read = readLine(line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
    std::fputc('\n', stderr);
    return read;
}

// The password from the terminal (typed twice) or from the first line of standard
// input; false with a message when none could be read.
bool readPassword(QString &password)
{
    std::string first;
    if (!isatty(STDIN_FILENO)) {
        if (!readLine(first)) {
            std::fputs("No password on standard input.\n", stderr);
            return false;
        }
    } else {
        std::string second;
        const bool read = readHidden("Password: ", first) && readHidden("Repeat password: ", second);
        const bool same = read && first == second;
        wipe(second);
        if (!same) {
            wipe(first);
            std::fputs(read ? "Passwords does not match!\n" : "No password was read.\n", stderr);
            return false;
        }
    }
    password = QString::fromStdString(first);
    wipe(first);
    return true;
}

// Opening the database records which file its write-ahead log belongs to. Once the
// command has closed it no log is left for that record to vouch for: a record this
// run made goes with it (beside a database built under a temporary name and renamed,
// it would lie there for good); one that was there before stays, a station's own.
class WalOwnerRecord
{
public:
    explicit WalOwnerRecord(const QString &databasePath)
        : m_databasePath(databasePath)
        , m_record(databasePath + QStringLiteral("-wal.owner"))
        , m_existed(QFile::exists(m_record))
    {
    }

    void removeIfLeftOver() const
    {
        if (!m_existed && !QFile::exists(m_databasePath + QStringLiteral("-wal")))
            QFile::remove(m_record);
    }

private:
    const QString m_databasePath;
    const QString m_record;
    const bool m_existed;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velkor-account"));
    // The files it makes beside the database (its log, the log's record) are the
    // station's, owner-only as the station makes them.
    ::umask(077);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Adds an account to the station's database. The password is read from the terminal "
        "without echo, or as the first line of standard input."));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(
        QStringLiteral("database"), QStringLiteral("The database file (default: velkor.db beside this program)."),
        QStringLiteral("file"), AppPaths::file(QStringLiteral("velkor.db")));
    parser.addOption(databaseOption);
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("The account's login name, exactly as typed at login."));
    parser.addPositionalArgument(QStringLiteral("role"), QStringLiteral("Installer, Administrator or Operator."));
    parser.process(application);

    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) {
        err << "Give the account's name and role: velkor-account [--database FILE] NAME ROLE\n";
        return Usage;
    }
    const QString name = arguments.at(0);
    const int role = Accounts::roleFromText(arguments.at(1));
    if (role < 0) {
        err << "Unknown role \"" << arguments.at(1) << "\": use Installer, Administrator or Operator.\n";
        return Usage;
    }

    const QString databasePath = parser.value(databaseOption);
    const WalOwnerRecord walOwner(databasePath);
    const QString problem = AppDatabase::open(databasePath, QLatin1String(connectionName));
    if (!problem.isEmpty()) {
        err << problem << '\n';
        AppDatabase::close(QLatin1String(connectionName));
        walOwner.removeIfLeftOver();
        return Refused;
    }

    Accounts::AddResult result = Accounts::AddResult::Duplicate;
    {
        const QSqlDatabase db = QSqlDatabase::database(QLatin1String(connectionName));
        // Nobody types a password twice only to hear that the name is refused.
        if (Velkor::characterCount(name) > Velkor::MaxNameLength) {
            result = Accounts::AddResult::NameTooLong;
        } else if (Accounts::checkName(name, db) != Accounts::NameCheck::Taken) {
            QString password;
            if (!readPassword(password)) {
                AppDatabase::close(QLatin1String(connectionName));
                walOwner.removeIfLeftOver();
                return Refused;
            }
            result = Accounts::addAccount(name, password, RoleId(role), db);
            password.fill(QLatin1Char('\0'));
        }
    }
    AppDatabase::close(QLatin1String(connectionName));
    walOwner.removeIfLeftOver();

    switch (result) {
    case Accounts::AddResult::Added:
        out << "Account \"" << name << "\" added with role " << roleTexts[role] << ".\n";
        return Success;
    case Accounts::AddResult::Duplicate:
        err << "An account named \"" << name << "\" exists already; nothing was changed.\n";
        break;
    case Accounts::AddResult::EmptyName:
        err << "The account's name can not be empty.\n";
        break;
    case Accounts::AddResult::NameTooLong:
        err << "The account's name can be at most " << Velkor::MaxNameLength
            << " characters long; nothing was changed.\n";
        break;
    case Accounts::AddResult::EmptyPassword:
        err << "Passwords can not be empty!\n";
        break;
    case Accounts::AddResult::HashFailed:
        err << "The password could not be hashed; nothing was changed.\n";
        break;
    case Accounts::AddResult::StatementFailed:
        err << "The account could not be written to " << databasePath << ".\n";
        break;
    }
    return Refused;
}
