/*
 * Turns an outdated workspace document into the current form, in memory and on disk, after the
 * user agrees. The steps run in a fixed order: the version check, the question, a backup of the
 * document as read, the changes to the tree, the log, and last the file itself. A refusal or a
 * failed backup ends the run before anything in the document is changed. The three writes share
 * one folder identity taken before the first of them. Each workspace is converted alone, so names
 * are looked up only inside the workspace that uses them.
 */
#include "gui/app/WorkspaceMigration.h"

#include "base/model/Utilities.h"
#include "base/vocabulary/Velkor.h"
#include "gui/stationwindows/Prompt.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QUuid>

namespace {

// Free functions have no tr() of their own; the context given here is what the translation files
// must list these texts under.
QString translate(const char *text)
{
    return QCoreApplication::translate("WorkspaceMigration", text);
}

// The file's name without a final ".xml", with its folder as given.
QString basePath(const QString &fileName)
{
    // "maps/North.XML" gives "maps/North", while "north.xml.bak" stays whole, as ".xml" is not at
    // its end.
    QString base = fileName;
    const int nameStart = base.lastIndexOf(QLatin1Char('/')) + 1;
    if (base.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) && base.size() - 4 >= nameStart)
        base.chop(4);
    return base;
}

// Writes `bytes` whole or not at all, into the folder of the migrated file as it
// was when the migration began; the error text when it fails.
QString saveWhole(const QString &path, const QByteArray &bytes, const SafeSaveFile::Identity &folder)
{
    // An empty text means success, and the callers test for just that.
    return WorkspaceMigration::savedFile(path, folder)->saveWhole(bytes);
}

// QUuid writes the form with braces and lower-case digits; references match by text, so each new
// uuid goes through here.
QString uuidText(const QUuid &uuid)
{
    return uuid.toString();
}

} // namespace

// The folder is set before the writer is handed out, so no caller can save without that check. The
// caller owns the writer.
std::unique_ptr<SafeSaveFile> WorkspaceMigration::savedFile(const QString &path, const SafeSaveFile::Identity &folder)
{
    auto file = std::make_unique<SafeSaveFile>(path);
    file->expectFolder(folder);
    return file;
}

QString WorkspaceMigration::backupPathFor(const QString &fileName)
{
    return basePath(fileName) + QStringLiteral("_old.xml");
}

QString WorkspaceMigration::logPathFor(const QString &fileName)
{
    return basePath(fileName) + QStringLiteral("_conversion_log.txt");
}

// The application's version goes first: a file from a newer station is not outdated and stays as
// it is.
bool WorkspaceMigration::isOutdated(const QString &fileVersion, const QString &applicationVersion)
{
    return versionIsNewer(applicationVersion, fileVersion, false);
}

WorkspaceMigration::Result WorkspaceMigration::adaptXML_version(QDomDocument &document, const QString &fileName,
                                                                const QString &applicationVersion, QWidget *parent)
{
    Result result;
    // A QDomElement is a handle onto the document's own node, so what is set through it changes
    // the caller's document.
    QDomElement project = document.documentElement();
    // A file without a version counts as "0.0.0", older than any application whose major or minor
    // number is above zero.
    const QString fileVersion = project.attribute(QStringLiteral("Version"), QStringLiteral("0.0.0"));
    if (!isOutdated(fileVersion, applicationVersion))
        return result;

    // Any answer but Yes counts as declined.
    if (Prompt::question(parent, translate("Warning"),
                         translate("Looks like the version of XML file\nis different from Application version.\n"
                                   "Attempt to adapt to the current version?"),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes) {
        result.outcome = Outcome::Declined;
        return result;
    }

    // Without a copy of the file as it was, the file is not touched. The three files
    // go into the folder the file was found in, or nowhere.
    const SafeSaveFile::Identity folder = SafeSaveFile::folderOf(fileName);
    const QString backupPath = backupPathFor(fileName);
    // The document is written out here while still unchanged; after the first setAttribute below,
    // the old content could no longer be had from it.
    const QString backupError = saveWhole(backupPath, document.toByteArray(2), folder);
    if (!backupError.isEmpty()) {
        Prompt::warning(parent, translate("Error"),
                        translate("The old file could not be saved as\n%1:\n%2\nThe file is not converted.")
                            .arg(backupPath, backupError));
        result.outcome = Outcome::BackupFailed;
        return result;
    }
    Prompt::warning(parent, translate("Info"), QStringLiteral("The old file was saved as\n") + backupPath);

    // Set before the log and the file are written: the outcome tells of the document in memory,
    // and stays Converted even when both writes fail.
    result.outcome = Outcome::Converted;
    result.log << QStringLiteral("Were done") << fileName;
    project.setAttribute(QStringLiteral("Company"), QStringLiteral("Velkor Ltd"));
    project.setAttribute(QStringLiteral("Product"), QStringLiteral("Palisor"));
    // With the new version saved, the next open finds the file current and does not ask again.
    project.setAttribute(QStringLiteral("Version"), applicationVersion);

    // Without a "Workplaces" element this is a null element, and the loop below runs not once.
    const QDomElement workplaces = project.firstChildElement(QStringLiteral("Workplaces"));
    for (QDomElement workplace = workplaces.firstChildElement(); !workplace.isNull();
         workplace = workplace.nextSiblingElement())
        convertWorkplace(workplace, result.log);

    const QString logPath = logPathFor(fileName);
    QByteArray logText;
    QTextStream stream(&logText);
    // Qt 5 would otherwise encode in the system's locale, which may lack letters used in element
    // names.
    stream.setCodec("UTF-8");
    for (const QString &line : qAsConst(result.log))
        stream << line << '\n';
    // The stream buffers and is still alive when logText is saved; without the flush the end of
    // the log could be missing.
    stream.flush();
    // A log that cannot be written is reported but does not hold back the converted file.
    const QString logError = saveWhole(logPath, logText, folder);
    result.logWritten = logError.isEmpty();
    if (!result.logWritten) {
        Prompt::warning(parent, translate("Error"),
                        translate("The conversion log could not be written to\n%1:\n%2").arg(logPath, logError));
    }

    const QString fileError = saveWhole(fileName, document.toByteArray(2), folder);
    result.fileWritten = fileError.isEmpty();
    if (!result.fileWritten) {
        Prompt::warning(parent, translate("Error"),
                        translate("The converted file could not be saved to\n%1:\n%2\n"
                                  "The old version of the file is unchanged.")
                            .arg(fileName, fileError));
    }
    return result;
}

// Goes once through the workspace's direct "Item" children. A label or line gets a valid uuid and
// pulls the actions naming it over to that uuid; a button looks up the energizer it names and
// takes the address from there. Other item types are left alone.
void WorkspaceMigration::convertWorkplace(QDomElement &workplace, QStringList &log)
{
    const QString actionTag = QStringLiteral("Action");
    const QString refAttribute = QStringLiteral("actRefObj");
    for (QDomElement item = workplace.firstChildElement(QStringLiteral("Item")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("Item"))) {
        const QString type = item.attribute(QStringLiteral("itemType"));
        if (type == QLatin1String("Text") || type == QLatin1String("line")) {
            // Missing or unreadable text parses to a null uuid, which is replaced by a new one; a
            // valid uuid is kept.
            QUuid uuid = QUuid::fromString(item.attribute(QStringLiteral("uuid")));
            if (uuid.isNull())
                uuid = QUuid::createUuid();
            const QString uuidString = uuidText(uuid);
            const QString name = item.attribute(QStringLiteral("name"));
            item.setAttribute(QStringLiteral("uuid"), uuidString);
            log << QStringLiteral("Node type: %1, name: %2 assigned UUID: %3").arg(type, name, uuidString);
            // An action without a target must not be handed to an element without a
            // name; and one named like its own uuid is already pointed at (looking
            // for its name again would find the actions just re-pointed, for ever).
            if (name.isEmpty() || name == uuidString)
                continue;
            // Each pass re-points one action, which then no longer matches the name. With two
            // actions naming "Gate", two passes change them and the third search ends the loop.
            // Where two items share a name, the first in the file takes the actions.
            for (QDomElement action = findDomElement(workplace, actionTag, refAttribute, name); !action.isNull();
                 action = findDomElement(workplace, actionTag, refAttribute, name)) {
                action.setAttribute(refAttribute, uuidString);
                // The log line relies on the nesting device, sector, action; a parent that is no
                // element only leaves its name empty in the log.
                const QDomElement sector = action.parentNode().toElement();
                const QDomElement device = sector.parentNode().toElement();
                log << QStringLiteral("   Device %1, to sector %2 assigned Action: %3")
                           .arg(device.attribute(QStringLiteral("name")), sector.attribute(QStringLiteral("name")),
                                uuidString);
            }
        } else if (type == QLatin1String("Button")) {
            // The first child is taken whatever its tag; a button without children gives a null
            // element, whose empty reference skips it below.
            QDomElement action = item.firstChildElement();
            const QString reference = action.attribute(refAttribute);
            // A reference that is already a uuid is no energizer's name and stays.
            if (reference.isEmpty() || !QUuid::fromString(reference).isNull())
                continue;
            const QDomElement energizer =
                findDomElement(workplace, QStringLiteral("Energizer"), QStringLiteral("name"), reference);
            // With no energizer of that name in this workspace, the button keeps its reference as
            // read.
            if (energizer.isNull())
                continue;
            QDomElement site = energizer.parentNode().toElement();
            // Created only when missing, so that several buttons aimed at one site all carry the
            // same uuid.
            if (!site.hasAttribute(QStringLiteral("uuid")))
                site.setAttribute(QStringLiteral("uuid"), uuidText(QUuid::createUuid()));
            const QString siteUuid = site.attribute(QStringLiteral("uuid"));
            // The device address is the energizer's index plus one.
            const int objectId = energizer.attribute(QStringLiteral("id")).toInt() + 1;
            bool numeric = false;
            // Tells a numeric command from one already written as a key; only the numeric one is
            // replaced below.
            const int command = action.attribute(QStringLiteral("command")).toInt(&numeric);
            const QString commandKey = Velkor::valueToKey("CommandSend", command);
            log << QStringLiteral("To TalvikOrn assigned UUID: %1").arg(siteUuid);
            log << QStringLiteral("To Button with the name %1, assigned Command params: objectID - %2, siteUuid - %3, "
                                  "command - %4")
                       .arg(item.attribute(QStringLiteral("name")), QString::number(objectId), siteUuid, commandKey);
            // An energizer with id 0 gives objectID 1; a missing id reads as 0 and gives 1 as
            // well.
            action.setAttribute(QStringLiteral("objectID"), objectId);
            action.setAttribute(QStringLiteral("siteUuid"), siteUuid);
            if (numeric)
                action.setAttribute(QStringLiteral("command"), commandKey);
            // The target is now held by objectID and siteUuid; with the old name gone, a repeated
            // conversion would pass this button by.
            action.removeAttribute(refAttribute);
        }
    }
}
