#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class MainWindow;
class Node;
class QAbstractItemModelTester;
class QDomDocument;
class QTemporaryDir;

// Workspace files the tests of opening and saving write, and what they read back.
namespace WorkspaceFiles {

QByteArray readAll(const QString &path);
bool writeAll(const QString &path, const QByteArray &bytes);
// One workspace of as many labels as make a large file.
QByteArray largeLabelFile();
// Every kind of element a workspace file holds, on two workspaces.
QByteArray everyKindFile();
// A file of empty workspaces with these names.
QByteArray projectWithTabs(const QStringList &names, const QString &version = QStringLiteral("2.6.9"));
QStringList uuidsBelow(const Node *node);
int count(const QDomDocument &document, const QString &tag, const QString &itemType = QString());
// The document with the uuids of sensors taken out.
QByteArray withoutSensorUuids(QDomDocument document);
// Every kind of element with all the sensors and devices a unit has; `crowded`
// adds what no reader takes.
QByteArray fullFile(bool crowded);
// The element below `root` with that caption, depth first; null without one.
Node *findElement(Node *root, const QString &caption);
QStringList siteShape(const Node *site);

} // namespace WorkspaceFiles

// The station a workspace-file test case runs: a fresh application directory per
// case, started from another fresh folder, and the main window the case builds
// once it has laid out what the start-up reads. A test class derives from it and
// gets its initTestCase, init, cleanup and cleanupTestCase; one that does more
// there declares its own and calls these.
class WorkspaceFileStation : public QObject
{
    Q_OBJECT

public:
    // A large file's open under the sanitizers on a busy machine.
    static constexpr int OpenWaitMs = 120000;

    WorkspaceFileStation();
    ~WorkspaceFileStation() override;

private slots:
    void initTestCase() { startSuite(); }
    void cleanupTestCase() { endSuite(); }
    void init() { startCase(); }
    void cleanup() { endCase(); }

protected:
    void startSuite();
    void endSuite();
    void startCase();
    void endCase();

    // The window, with the workspace its start reopens.
    void buildWindow();
    QString path(const QString &name) const { return m_dir->file(name); }
    // Whether the file was opened, once the open is done.
    bool openFile(const QString &fileName);
    // A workspace added in design mode and auto-saved, as the auto-save tick does it.
    void changeAndAutoSave();
    QStringList tabTexts() const;
    int unitsOfType(int type) const;

    std::unique_ptr<TempAppDir> m_dir;
    // The folder the station is started from: no file of the station's lands there.
    std::unique_ptr<QTemporaryDir> m_startedFrom;
    std::unique_ptr<MainWindow> m_window;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    QString m_startDir;
};
