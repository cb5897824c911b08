// libFuzzer target over the settings file (setting.ini) and the defaults file
// (DefaultParams.xml) as the settings object reads them at start-up. The input is
// the settings file, a zero byte, and the defaults file. After loading, the object
// saves with a password of its own, and the saved file is read again: the password
// must not be in the file in any form, and the conditions must read back as saved.
// No secret store is reachable here, as on a machine without one; each run waits
// for the store's refusal, so the password's whole path is taken.

#include "base/files/AppPaths.h"
#include "base/mail/SmtpPasswordKeeper.h"
#include "base/settings/Configuration.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using VelkorPalisor::Configuration;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail("the fuzz input cannot be laid out");
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameConditions(const QList<AlarmCondition> &a, const QList<AlarmCondition> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const AlarmCondition &x = a.at(i);
        const AlarmCondition &y = b.at(i);
        if (x.kind != y.kind || x.deviceParamName != y.deviceParamName || x.alarmHumanName != y.alarmHumanName
            || x.alarmStatus != y.alarmStatus || x.alarmStatusName != y.alarmStatusName || x.active != y.active
            || x.sendEmail != y.sendEmail || x.alarmColor != y.alarmColor)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velkor-no-bus");
    qInstallMessageHandler(silent);
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int split = input.indexOf('\0');
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary directory");
    AppPaths::setAppDir(dir.path());
    writeFile(AppPaths::file(QStringLiteral("/setting.ini")), split < 0 ? input : input.left(split));
    if (split >= 0)
        writeFile(AppPaths::file(QStringLiteral("/DefaultParams.xml")), input.mid(split + 1));

    const QString secret = QStringLiteral("Fuzz-Secret-\u00e4-7f3a");
    QList<AlarmCondition> saved;
    {
        Configuration configuration;
        configuration.loadSettings();
        configuration.smtpAuth = true;
        configuration.smtpPassword = SmtpPasswordKeeper::encode(secret);
        saved = configuration.alarmConditions;
        QEventLoop storeAnswered;
        QObject::connect(&configuration, &Configuration::smtpPasswordSaved, &storeAnswered, &QEventLoop::quit);
        configuration.saveSettings();
        storeAnswered.exec();
    }
    const QByteArray file = readFile(AppPaths::file(QStringLiteral("/setting.ini")));
    for (const QByteArray &form : {secret.toUtf8(), secret.toUtf8().toBase64(), secret.toLatin1()}) {
        if (file.contains(form))
            fail("the SMTP password is in setting.ini");
    }
    Configuration reread;
    reread.loadSettings();
    if (!sameConditions(reread.alarmConditions, saved))
        fail("the saved conditions do not read back");
    AppPaths::setAppDir(QString());
    return 0;
}
