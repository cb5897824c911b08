#pragma once

#include <QFile>
#include <QObject>
#include <QtTest>

#include <functional>

namespace ChildProgram {

// Runs `test`, or, when the program was started as "`flag` <folder>", `child` on
// that folder in its stead: a test that starts its own program again as a station
// it can kill at any moment.
inline int testOrChild(int argc, char **argv, QObject &test, const char *flag,
                       const std::function<int(const QString &folder)> &child)
{
    if (argc == 3 && qstrcmp(argv[1], flag) == 0)
        return child(QFile::decodeName(argv[2]));
    return QTest::qExec(&test, argc, argv);
}

} // namespace ChildProgram
