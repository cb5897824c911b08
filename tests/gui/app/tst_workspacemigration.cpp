/*
 * Checks that an older workspace XML file is converted only after a yes, and that a failed backup
 * stops the conversion. The fixture XML is parsed into a QDomDocument and handed with its path to
 * adaptXML_version, while a Prompt::Script supplies the answer and records the messages. The tests
 * then compare the returned result, the messages, the document, which is changed in place, and the
 * files in a temporary folder. The script must hold its answer before the call, since the call
 * returns only once the question is settled.
 */
#include "gui/app/WorkspaceMigration.h"

#include "gui/stationwindows/Prompt.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtTest>

#include <unistd.h>

namespace {

// Only the 2.6 part decides whether a file counts as older. The 9 leaves room for patch numbers on
// both sides, 2.6.0 and 2.6.12, that must not raise the question.
const QString applicationVersion = QStringLiteral("2.6.9");
// Braced and in lower case, the form QUuid::toString() gives, so kept uuids can be compared as
// plain strings.
const QString northLineUuid = QStringLiteral("{6d3b0c1e-2f4a-4c57-9a0e-111111111111}");
// No item of the fixture carries this uuid. It shows that a button reference which is already a
// uuid stays as it is.
const QString buttonTargetUuid = QStringLiteral("{6d3b0c1e-2f4a-4c57-9a0e-222222222222}");
const QString southSiteUuid = QStringLiteral("{6d3b0c1e-2f4a-4c57-9a0e-333333333333}");

// A workspace file as an older station wrote it: labels and lines referred to by
// name, buttons naming their energizer. `version` empty leaves the attribute out.
QString olderFile(const QString &version)
{
    // An empty version gives a Project element without the attribute, not one with an empty value.
    const QString versionAttribute =
        version.isEmpty() ? QString() : QStringLiteral(" Version=\"%1\"").arg(version);
    // Site A refers to Gate label and North line, which come later in the text, so references must
    // resolve regardless of order. The multi-argument arg() fills %1 to %4 in one pass, so
    // inserted text is not searched for markers again.
    return QStringLiteral(
               "<Project Company=\"Velkor Ltd\" Product=\"Palisor\"%1>"
               "<ColorStatus alarmCaption=\"ALARM\"/>"
               "<Workplaces>"
               "<Workplace name=\"North\" uuid=\"{6d3b0c1e-2f4a-4c57-9a0e-000000000001}\">"
               "<Item itemType=\"TalvikOrn\" name=\"Site A\">"
               "<Energizer name=\"E1\" id=\"0\">"
               "<Sector name=\"S1\"><Action actRefObj=\"Gate label\" actRefObjType=\"3\"/></Sector>"
               "<Sector name=\"S2\"><Action actRefObj=\"Gate label\" actRefObjType=\"3\"/>"
               "<Action actRefObj=\"North line\" actRefObjType=\"5\"/></Sector>"
               "</Energizer>"
               "<Energizer name=\"E4\" id=\"3\"/>"
               "</Item>"
               "<Item itemType=\"Text\" name=\"Gate label\"/>"
               "<Item itemType=\"line\" name=\"North line\" uuid=\"%2\"/>"
               "<Item itemType=\"Text\" name=\"\"/>"
               "<Item itemType=\"Button\" name=\"Arm E1\"><Action actRefObj=\"E1\" command=\"3\"/></Item>"
               "<Item itemType=\"Button\" name=\"Clear E4\"><Action actRefObj=\"E4\" command=\"ClrAlms\"/></Item>"
               "<Item itemType=\"Button\" name=\"By uuid\"><Action actRefObj=\"%3\" command=\"4\"/></Item>"
               "<Item itemType=\"Button\" name=\"No target\"><Action actRefObj=\"\" command=\"4\"/></Item>"
               "<Item itemType=\"Button\" name=\"Elsewhere\"><Action actRefObj=\"South E1\" command=\"4\"/></Item>"
               "</Workplace>"
               "<Workplace name=\"South\">"
               "<Item itemType=\"TalvikOrn\" name=\"Site B\" uuid=\"%4\"><Energizer name=\"South E1\" id=\"1\"/></Item>"
               "<Item itemType=\"Button\" name=\"Arm south\"><Action actRefObj=\"South E1\" command=\"1\"/></Item>"
               "</Workplace>"
               "</Workplaces>"
               "</Project>")
        .arg(versionAttribute, northLineUuid, buttonTargetUuid, southSiteUuid);
}

// A parse error does not stop the test: it is logged with the parser's message and the document is
// returned regardless.
QDomDocument parse(const QByteArray &text)
{
    QDomDocument document;
    QString error;
    if (!document.setContent(text, &error))
        qWarning() << "not well-formed:" << error;
    return document;
}

// A file that is missing or cannot be opened gives the same empty array as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the fixture file; the document the open would have read from it.
QDomDocument writeFixture(const QString &path, const QString &version)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(olderFile(version).toUtf8()) < 0)
        qWarning() << "cannot write" << path;
    // Closing flushes the buffer of QFile; without it the read that follows could miss the text.
    file.close();
    return parse(readAll(path));
}

// Searches all workplaces in document order and returns the first match. An empty name finds the
// nameless label. Without a match the element is null and its attributes read as empty strings.
QDomElement itemNamed(const QDomDocument &document, const QString &name)
{
    const QDomNodeList items = document.elementsByTagName(QStringLiteral("Item"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.at(i).toElement();
        if (item.attribute(QStringLiteral("name")) == name)
            return item;
    }
    return QDomElement();
}

// Folds title and text into one string per message, so a single list comparison covers number,
// order and wording.
QStringList texts(const Prompt::Script &script)
{
    QStringList shown;
    for (const Prompt::Shown &entry : script.shown())
        shown << entry.title + QStringLiteral(": ") + entry.text;
    return shown;
}

// Has the form texts() produces: title, colon, message. The comparison is exact, line breaks
// included.
const QString question = QStringLiteral("Warning: Looks like the version of XML file\nis different from Application "
                                        "version.\nAttempt to adapt to the current version?");

} // namespace

// Qt Test runs each private slot; one ending in _data fills the rows for the slot of the same
// name, which then runs once per row. The tests share no members: those that touch files make
// their own QTemporaryDir, deleted when the test returns.
class TestWorkspaceMigration : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void versionDecides_data();
    void versionDecides();
    void declinedWritesNothing();
    void convertsAnOlderFile();
    void backupFailureLeavesTheFileAlone_data();
    void backupFailureLeavesTheFileAlone();
    void writeFailuresAreReported_data();
    void writeFailuresAreReported();
};

void TestWorkspaceMigration::names_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QString>("log");

    QTest::newRow("plain") << "/sites/north.xml" << "/sites/north_old.xml" << "/sites/north_conversion_log.txt";
    QTest::newRow("folder named like a file") << "/sites/x.xml.d/north.xml" << "/sites/x.xml.d/north_old.xml"
                                              << "/sites/x.xml.d/north_conversion_log.txt";
    QTest::newRow("upper-case suffix") << "/sites/NORTH.XML" << "/sites/NORTH_old.xml"
                                       << "/sites/NORTH_conversion_log.txt";
    QTest::newRow("no suffix") << "/sites/north" << "/sites/north_old.xml" << "/sites/north_conversion_log.txt";
    QTest::newRow("other suffix") << "/sites/north.v2" << "/sites/north.v2_old.xml"
                                  << "/sites/north.v2_conversion_log.txt";
    QTest::newRow("suffix twice") << "/sites/north.xml.xml" << "/sites/north.xml_old.xml"
                                  << "/sites/north.xml_conversion_log.txt";
    QTest::newRow("relative") << "north.xml" << "north_old.xml" << "north_conversion_log.txt";
}

// None of these paths is created, so both functions have to work from the string alone.
void TestWorkspaceMigration::names()
{
    QFETCH(QString, file);
    QFETCH(QString, backup);
    QFETCH(QString, log);
    QCOMPARE(WorkspaceMigration::backupPathFor(file), backup);
    QCOMPARE(WorkspaceMigration::logPathFor(file), log);
}

// Major counts before minor, so 1.9.9 is older than 2.6.9 despite its larger minor number. The
// patch is ignored, and a missing version counts as older.
void TestWorkspaceMigration::versionDecides_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("asked");

    QTest::newRow("no version") << "" << true;
    QTest::newRow("older minor") << "2.5.9" << true;
    QTest::newRow("older major") << "1.9.9" << true;
    QTest::newRow("older patch only") << "2.6.0" << false;
    QTest::newRow("same") << "2.6.9" << false;
    QTest::newRow("newer patch") << "2.6.12" << false;
    QTest::newRow("newer minor") << "2.7.0" << false;
    QTest::newRow("newer major") << "3.0.0" << false;
}

void TestWorkspaceMigration::versionDecides()
{
    QFETCH(QString, version);
    QFETCH(bool, asked);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("north.xml"));
    QDomDocument document = writeFixture(path, version);
    // QDom objects are explicitly shared, so a copied document would change along with the
    // original. The serialized text is a real snapshot.
    const QString read = document.toString();
    Prompt::Script script;
    // Set for every row, even where no question is expected; there the empty list from texts()
    // shows that none came up.
    script.answer(QMessageBox::No);
    const WorkspaceMigration::Result result =
        WorkspaceMigration::adaptXML_version(document, path, applicationVersion);
    QCOMPARE(texts(script), asked ? QStringList{question} : QStringList());
    QCOMPARE(result.outcome, asked ? WorkspaceMigration::Outcome::Declined : WorkspaceMigration::Outcome::Current);
    QCOMPARE(document.toString(), read);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"north.xml"});
}

// Checks the raw bytes on disk as well as the document in memory. Gate label serves as the probe
// because a conversion would give it a uuid.
void TestWorkspaceMigration::declinedWritesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("north.xml"));
    QDomDocument document = writeFixture(path, QStringLiteral("2.5.0"));
    const QByteArray onDisk = readAll(path);
    Prompt::Script script;
    script.answer(QMessageBox::No);
    const WorkspaceMigration::Result result =
        WorkspaceMigration::adaptXML_version(document, path, applicationVersion);
    QCOMPARE(result.outcome, WorkspaceMigration::Outcome::Declined);
    QVERIFY(result.log.isEmpty());
    QCOMPARE(readAll(path), onDisk);
    QCOMPARE(document.documentElement().attribute(QStringLiteral("Version")), QStringLiteral("2.5.0"));
    QVERIFY(itemNamed(document, QStringLiteral("Gate label")).attribute(QStringLiteral("uuid")).isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"north.xml"});
}

void TestWorkspaceMigration::convertsAnOlderFile()
{
    // Inside a folder whose name holds ".xml": the names come from the file's own.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("x.xml.d")));
    const QString folder = root.filePath(QStringLiteral("x.xml.d"));
    const QString path = folder + QStringLiteral("/north.xml");
    QDomDocument document = writeFixture(path, QStringLiteral("2.5.3"));
    // Must be taken before the call changes the document. The backup is compared with this
    // indented form and not with the fixture's single-line bytes, so it holds the document as
    // read, serialized anew.
    const QByteArray asRead = document.toByteArray(2);

    Prompt::Script script;
    script.answer(QMessageBox::Yes);
    const WorkspaceMigration::Result result =
        WorkspaceMigration::adaptXML_version(document, path, applicationVersion);
    QCOMPARE(result.outcome, WorkspaceMigration::Outcome::Converted);
    QVERIFY(result.logWritten);
    QVERIFY(result.fileWritten);

    const QString backup = folder + QStringLiteral("/north_old.xml");
    const QString logPath = folder + QStringLiteral("/north_conversion_log.txt");
    // The backup message is the last one: success in writing the log and the converted file shows
    // only in the result.
    QCOMPARE(texts(script), QStringList({question, QStringLiteral("Info: The old file was saved as\n") + backup}));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({"north.xml", "north_conversion_log.txt", "north_old.xml"}));
    // Cutting the path at its first .xml would put x_old.xml into this outer folder.
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"x.xml.d"});
    QCOMPARE(readAll(backup), asRead);

    // What the file now holds is what the open goes on with, and it is current.
    const QByteArray converted = readAll(path);
    QCOMPARE(converted, document.toByteArray(2));
    QDomDocument reopened = parse(converted);
    const QDomElement project = reopened.documentElement();
    QCOMPARE(project.attribute(QStringLiteral("Version")), applicationVersion);
    QCOMPARE(project.attribute(QStringLiteral("Company")), QStringLiteral("Velkor Ltd"));
    QCOMPARE(project.attribute(QStringLiteral("Product")), QStringLiteral("Palisor"));

    const QString gateUuid = itemNamed(reopened, QStringLiteral("Gate label")).attribute(QStringLiteral("uuid"));
    QVERIFY(!QUuid::fromString(gateUuid).isNull());
    // The stored text must be in the exact form of toString(), not merely parse as a uuid.
    QCOMPARE(gateUuid, QUuid::fromString(gateUuid).toString());
    // A valid uuid is kept.
    QCOMPARE(itemNamed(reopened, QStringLiteral("North line")).attribute(QStringLiteral("uuid")), northLineUuid);
    const QString nameless = itemNamed(reopened, QString()).attribute(QStringLiteral("uuid"));
    QVERIFY(!QUuid::fromString(nameless).isNull());
    const QString siteAUuid = itemNamed(reopened, QStringLiteral("Site A")).attribute(QStringLiteral("uuid"));
    QVERIFY(!QUuid::fromString(siteAUuid).isNull());
    QCOMPARE(itemNamed(reopened, QStringLiteral("Site B")).attribute(QStringLiteral("uuid")), southSiteUuid);

    // In document order: the one action of S1, then the two of S2. The first two name the same
    // label and must get the same uuid.
    const QDomNodeList actions = itemNamed(reopened, QStringLiteral("Site A")).elementsByTagName(QStringLiteral("Action"));
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(0).toElement().attribute(QStringLiteral("actRefObj")), gateUuid);
    QCOMPARE(actions.at(1).toElement().attribute(QStringLiteral("actRefObj")), gateUuid);
    QCOMPARE(actions.at(2).toElement().attribute(QStringLiteral("actRefObj")), northLineUuid);

    struct ButtonAfter
    {
        const char *name;
        const char *attributes; // "actRefObj|objectID|siteUuid|command", "-" for absent
    };
    // Joins four attributes of the button's first child in a fixed order, read from the reopened
    // file. An absent attribute gives a dash and an empty one gives nothing, so the two can be
    // told apart.
    const auto attributesOf = [&reopened](const char *name) {
        const QDomElement action = itemNamed(reopened, QLatin1String(name)).firstChildElement();
        QStringList values;
        for (const char *attribute : {"actRefObj", "objectID", "siteUuid", "command"})
            values << (action.hasAttribute(QLatin1String(attribute)) ? action.attribute(QLatin1String(attribute))
                                                                      : QStringLiteral("-"));
        return values.join(QLatin1Char('|'));
    };
    // A resolved button loses actRefObj and gets the energizer's id plus one, with the uuid of its
    // site. E1 has id 0, so objectID is 1, and command 3 becomes ActivateEnergZone2.
    QCOMPARE(attributesOf("Arm E1"), QStringLiteral("-|1|%1|ActivateEnergZone2").arg(siteAUuid));
    // E4 has id 3, hence objectID 4. A command that is already a word is kept.
    QCOMPARE(attributesOf("Clear E4"), QStringLiteral("-|4|%1|ClrAlms").arg(siteAUuid));
    // Without a resolved energizer the command stays a number, here 4.
    QCOMPARE(attributesOf("By uuid"), QStringLiteral("%1|-|-|4").arg(buttonTargetUuid));
    // The empty reference must not be tied to the label whose name is empty too.
    QCOMPARE(attributesOf("No target"), QStringLiteral("|-|-|4"));
    // An energizer of another workspace is not this button's target.
    QCOMPARE(attributesOf("Elsewhere"), QStringLiteral("South E1|-|-|4"));
    // The name that fails for Elsewhere resolves here, because button and energizer share a
    // workplace. Id 1 gives objectID 2, and command 1 becomes ActivateAllEnerg.
    QCOMPARE(attributesOf("Arm south"), QStringLiteral("-|2|%1|ActivateAllEnerg").arg(southSiteUuid));

    // The list is compared whole, so order matters. Each label or line is followed by the sector
    // actions that refer to it; then come the resolved buttons, each after a line for its site.
    // Site A appears twice with one uuid, because Arm E1 and Clear E4 both point into it. The kept
    // uuid of North line is logged as assigned too, and the unchanged ClrAlms is logged as Empty.
    // Buttons that were not resolved have no line.
    const QStringList expectedLog{
        QStringLiteral("Were done"),
        path,
        QStringLiteral("Node type: Text, name: Gate label assigned UUID: %1").arg(gateUuid),
        QStringLiteral("   Device E1, to sector S1 assigned Action: %1").arg(gateUuid),
        QStringLiteral("   Device E1, to sector S2 assigned Action: %1").arg(gateUuid),
        QStringLiteral("Node type: line, name: North line assigned UUID: %1").arg(northLineUuid),
        QStringLiteral("   Device E1, to sector S2 assigned Action: %1").arg(northLineUuid),
        QStringLiteral("Node type: Text, name:  assigned UUID: %1").arg(nameless),
        QStringLiteral("To TalvikOrn assigned UUID: %1").arg(siteAUuid),
        QStringLiteral("To Button with the name Arm E1, assigned Command params: objectID - 1, siteUuid - %1, "
                       "command - ActivateEnergZone2")
            .arg(siteAUuid),
        QStringLiteral("To TalvikOrn assigned UUID: %1").arg(siteAUuid),
        QStringLiteral("To Button with the name Clear E4, assigned Command params: objectID - 4, siteUuid - %1, "
                       "command - Empty")
            .arg(siteAUuid),
        QStringLiteral("To TalvikOrn assigned UUID: %1").arg(southSiteUuid),
        QStringLiteral("To Button with the name Arm south, assigned Command params: objectID - 2, siteUuid - %1, "
                       "command - ActivateAllEnerg")
            .arg(southSiteUuid),
    };
    QCOMPARE(result.log, expectedLog);
    QCOMPARE(QString::fromUtf8(readAll(logPath)), expectedLog.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // Opened again, the converted file is current: no question, nothing written.
    const int shownBefore = script.shown().size();
    QCOMPARE(WorkspaceMigration::adaptXML_version(reopened, path, applicationVersion).outcome,
             WorkspaceMigration::Outcome::Current);
    // The script still holds the messages of the first run, so only an unchanged count shows that
    // no new one appeared.
    QCOMPARE(script.shown().size(), shownBefore);
    QCOMPARE(readAll(path), converted);
}

void TestWorkspaceMigration::backupFailureLeavesTheFileAlone_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    // Root writes into any folder; a path below a regular file fails for everyone.
    QTest::newRow("folder that is a file") << false;
    QTest::newRow("read-only folder") << true;
}

// Both rows answer yes and then fail at the backup. After that the log stays empty, the document
// keeps its content and the error is the second and last message.
void TestWorkspaceMigration::backupFailureLeavesTheFileAlone()
{
    QFETCH(bool, readOnlyFolder);
    if (readOnlyFolder && geteuid() == 0)
        QSKIP("Running as root, which writes into a read-only folder; the row above fails the backup for root.");

    QTemporaryDir root;
    QString path;
    QString blocker;
    QByteArray blockerBytes;
    QDomDocument document;
    if (readOnlyFolder) {
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("sites")));
        path = root.filePath(QStringLiteral("sites/north.xml"));
        document = writeFixture(path, QStringLiteral("2.0.0"));
        // Set after the fixture is written, which needs a writable folder. Read and execute still
        // let the file be opened, but no new entry such as north_old.xml can be created.
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("sites")), QFile::ReadOwner | QFile::ExeOwner));
        // The file whose bytes must survive: the workspace itself here, the plain file in the
        // folder's place in the other row. A read-only folder does not keep an existing file in it
        // from being overwritten, hence the comparison.
        blocker = path;
    } else {
        // The open read the file; the folder is then found to be no folder at all.
        blocker = root.filePath(QStringLiteral("sites"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
        file.close();
        path = blocker + QStringLiteral("/north.xml");
        // Nothing can be stored below a regular file, so the text is parsed from memory instead of
        // going through writeFixture.
        document = parse(olderFile(QStringLiteral("2.0.0")).toUtf8());
    }
    blockerBytes = readAll(blocker);
    const QString asRead = document.toString();

    Prompt::Script script;
    script.answer(QMessageBox::Yes);
    const WorkspaceMigration::Result result =
        WorkspaceMigration::adaptXML_version(document, path, applicationVersion);
    // Given back before the first check: a failing QCOMPARE returns at once, and QTemporaryDir
    // could not then delete the folder's content.
    if (readOnlyFolder)
        QFile::setPermissions(root.filePath(QStringLiteral("sites")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(result.outcome, WorkspaceMigration::Outcome::BackupFailed);
    QVERIFY(result.log.isEmpty());
    QCOMPARE(script.shown().size(), 2);
    const Prompt::Shown told = script.shown().at(1);
    QCOMPARE(told.title, QStringLiteral("Error"));
    // Only the start and end of the message are fixed; the text between them is left open.
    QVERIFY(told.text.startsWith(QStringLiteral("The old file could not be saved as\n")
                                 + WorkspaceMigration::backupPathFor(path)));
    QVERIFY(told.text.endsWith(QStringLiteral("The file is not converted.")));
    QCOMPARE(document.toString(), asRead);
    QCOMPARE(readAll(blocker), blockerBytes);
    QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"sites"});
}

void TestWorkspaceMigration::writeFailuresAreReported_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("message");
    // A folder standing where a file is to go cannot be replaced, whoever runs.
    QTest::newRow("log") << "north_conversion_log.txt" << "The conversion log could not be written to\n";
    QTest::newRow("converted file") << "north.xml" << "The converted file could not be saved to\n";
}

// Log and converted file fail independently: losing one is reported but does not keep the other
// from being written, and the outcome stays Converted.
void TestWorkspaceMigration::writeFailuresAreReported()
{
    QFETCH(QString, blocked);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("north.xml"));
    // Parsed from memory, because in one row north.xml is a folder. The backup still succeeds
    // there, as it is made from the document and not from the file.
    QDomDocument document = parse(olderFile(QStringLiteral("2.0.0")).toUtf8());
    QVERIFY(QDir(dir.path()).mkdir(blocked));

    Prompt::Script script;
    script.answer(QMessageBox::Yes);
    const WorkspaceMigration::Result result =
        WorkspaceMigration::adaptXML_version(document, path, applicationVersion);
    QCOMPARE(result.outcome, WorkspaceMigration::Outcome::Converted);
    // Tells the rows apart: for the .txt name logWritten must be false and fileWritten true, for
    // north.xml the reverse.
    const bool logBlocked = blocked.endsWith(QLatin1String(".txt"));
    QCOMPARE(result.logWritten, !logBlocked);
    QCOMPARE(result.fileWritten, logBlocked);
    // Question, backup done, then the failure; the document is converted either way.
    QCOMPARE(script.shown().size(), 3);
    QCOMPARE(script.shown().at(2).title, QStringLiteral("Error"));
    QVERIFY(script.shown().at(2).text.startsWith(message + dir.filePath(blocked) + QStringLiteral(":\n")));
    QCOMPARE(document.documentElement().attribute(QStringLiteral("Version")), applicationVersion);
    QVERIFY(QFileInfo(dir.filePath(blocked)).isDir());
    // The backup exists in both rows. The second file counted below is north.xml when the log is
    // blocked, and the log when north.xml is blocked; QDir::Files leaves out the blocking folder.
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("north_old.xml"))));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

// Generates main(), which creates the application object and runs the tests. The .moc include is
// needed because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestWorkspaceMigration)
#include "tst_workspacemigration.moc"
