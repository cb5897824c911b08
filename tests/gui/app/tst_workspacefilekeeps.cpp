#include "WorkspaceFileStation.h"

#include "base/files/XmlGate.h"
#include "base/model/Node.h"
#include "base/settings/Configuration.h"
#include "gui/app/MainWindow.h"
#include "gui/app/WorkspaceFile.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/GraphicsHelperClass.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_MainWindow.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QtTest>

using namespace WorkspaceFiles;

namespace {

// A file another program annotated: a namespace declared on the root and elements
// of its own (prefixed) among the station's, before the sound alarms too. Two fence
// lines, one stacked above the label and one below it.
QByteArray annotatedFile()
{
    return QByteArrayLiteral(R"xml(<Project xmlns:p="urn:example:notes" Company="Velkor Ltd" Product="Palisor" Version="2.6.9">
  <ColorStatus alarmCaption="ALARM!"/>
  <p:Note p:by="survey">checked</p:Note>
  <SoundAlarm name="Energizer sound" okSound="" warningSound="w.wav" criticalSound="c.wav" guid="{3f0c6a52-6d0e-4a8e-9a51-0b7f0a0c1d11}"/>
  <p:Note/>
  <SoundAlarm name="Gate sound" okSound="" warningSound="" criticalSound="g.wav" guid="{8a1d2b7e-5c44-4f0a-8e2d-6f3c9b1a7e22}"/>
  <Workplaces>
    <Workplace name="North fence" uuid="{1b3d5f7a-9c1e-4b3d-8f5a-7c9e1b3d5f66}">
      <p:Note/>
      <Item name="over" uuid="{5f7b9d1e-3a5c-4f7b-8d9e-1a3c5f7b9daa}" zvalue="20" x="0" y="0" itemType="line" borderColor="rgba(0,0,160,255)" borderWidth="2" p:by="survey">
        <Point x="10" y="10"/>
        <Point x="400" y="10"/>
      </Item>
      <Item name="under" uuid="{5f7b9d1e-3a5c-4f7b-8d9e-1a3c5f7b9dab}" zvalue="7" x="0" y="0" itemType="line" borderColor="rgba(0,0,160,255)" borderWidth="2">
        <Point x="10" y="40"/>
        <Point x="400" y="40"/>
      </Item>
      <Item name="label1" uuid="{4e6a8c0d-2f4b-4e6a-9c8d-0f2b4e6a8c99}" zvalue="15" x="120" y="0" itemType="Text" width="120" height="60" caption="Gate A"/>
    </Workplace>
  </Workplaces>
</Project>
)xml");
}

// The file of every kind of element, rewritten: `declarations` added to the root,
// every element of the station's written with `prefix`, and `insertions` (each the
// text put before the first place of another) made.
QByteArray rewritten(const QString &declarations, const QString &prefix,
                     const QVector<QPair<QString, QString>> &insertions = {})
{
    QString text = QString::fromUtf8(everyKindFile());
    if (!prefix.isEmpty())
        text.replace(QRegularExpression(QStringLiteral("<(/?)([A-Z])")), QStringLiteral("<\\1") + prefix + "\\2");
    text.replace(QRegularExpression(QStringLiteral("^<(\\S+) ")), QStringLiteral("<\\1 ") + declarations + ' ');
    for (const auto &insertion : insertions) {
        const int at = text.indexOf(insertion.first);
        // No file at all, which no open reads, when the place is not there.
        if (at < 0)
            return QByteArray();
        text.insert(at, insertion.second);
    }
    return text.toUtf8();
}

// Another program's elements in every container of the file: the frame, the list of
// workspaces, a workspace, a taut-wire unit, a node controller, a site and its
// device, a fence line's points, a sector's members. `other` is how its elements
// are written; `own`, the station's prefix.
QVector<QPair<QString, QString>> foreignInEveryContainer(const QString &other, const QString &own = QString())
{
    const auto at = [&own](const QString &tag) { return QStringLiteral("<") + own + tag; };
    return {
        {at(QStringLiteral("SoundAlarm")), QStringLiteral("<%1SoundAlarm name=\"Their sound\" guid=\"{3f0c6a52-6d0e-4a8e-9a51-0b7f0a0c1d19}\"/>").arg(other)},
        {at(QStringLiteral("Timer")), QStringLiteral("<%1Timer name=\"Their timer\"/>").arg(other)},
        {at(QStringLiteral("Workplace ")), QStringLiteral("<%1Workplace name=\"Their tab\"><Item itemType=\"Text\"/></%1Workplace>").arg(other)},
        {at(QStringLiteral("TWSensors")), QStringLiteral("<%1TWSensors IP=\"192.0.2.7\" Port=\"6179\" name=\"Theirs\"/>").arg(other)},
        {at(QStringLiteral("Sensor name=\"Sensor2")), QStringLiteral("<%1Sensor name=\"Their sensor\"/>").arg(other)},
        {at(QStringLiteral("TWN ")), QStringLiteral("<%1TWN name=\"Their node\" id=\"2\"/>").arg(other)},
        {at(QStringLiteral("Point x=\"400")), QStringLiteral("<%1Point x=\"999\" y=\"999\"/>").arg(other)},
        {at(QStringLiteral("Energizer id=\"2")), QStringLiteral("<%1Energizer id=\"3\" name=\"Theirs\"/>").arg(other)},
        {at(QStringLiteral("Sector id=\"1")), QStringLiteral("<%1Sector id=\"1\" name=\"Their sector\"/>").arg(other)},
        {at(QStringLiteral("Action actRefObjType=\"2\" StateEnable=\"1\" actRefObj=\"{4e6a")),
         QStringLiteral("<%1Action actRefObjType=\"2\" StateEnable=\"1\" actRefObj=\"{4e6a8c0d-2f4b-4e6a-9c8d-0f2b4e6a8c99}\"/>").arg(other)},
        {at(QStringLiteral("Item name=\"label1")), QStringLiteral("<%1Item name=\"their label\" itemType=\"Text\" caption=\"x\"/>").arg(other)},
    };
}

// The stacking each item of the saved file has, by name.
QMap<QString, QString> savedStacking(const QByteArray &file)
{
    QDomDocument saved;
    QMap<QString, QString> stacking;
    if (!XmlGate::parse(file, saved))
        return stacking;
    const QDomNodeList items = saved.elementsByTagName(QStringLiteral("Item"));
    for (int i = 0; i < items.size(); ++i) {
        const QDomElement item = items.at(i).toElement();
        stacking.insert(item.attribute(QStringLiteral("name")), item.attribute(QStringLiteral("zvalue")));
    }
    return stacking;
}

} // namespace

// A workspace file keeps what it holds through an open and a save: the elements of
// the station wherever another program's stand among them, and each item's stacking
// whatever was selected meanwhile.
class TestWorkspaceFileKeeps : public WorkspaceFileStation
{
    Q_OBJECT

private slots:
    void prefixedElementsHideNothing();
    void theStationsElementsAreReadByTheirNamespace_data();
    void theStationsElementsAreReadByTheirNamespace();
    void anOlderFileKeepsAnotherProgramsElementsInItsCopyOnly();
    void linesKeepTheirStacking();

private:
    QGraphicsItem *itemNamed(const QString &name) const;
};

QGraphicsItem *TestWorkspaceFileKeeps::itemNamed(const QString &name) const
{
    GraphicsScene *scene = WorkspaceTabs::sceneIn(m_window->ui->tabWidget, 0);
    for (QGraphicsItem *item : scene->items()) {
        const GraphicsHelperClass *helper = GraphicsHelperClass::of(item);
        if (helper && helper->name() == name)
            return item;
    }
    return nullptr;
}

void TestWorkspaceFileKeeps::prefixedElementsHideNothing()
{
    buildWindow();
    QVERIFY(writeAll(path("annotated.xml"), annotatedFile()));
    Prompt::Script prompts;
    QVERIFY(openFile(path("annotated.xml")));
    // The other program's elements are left out, and the operator told which.
    QCOMPARE(prompts.shown().size(), 1);
    QVERIFY2(prompts.shown().first().text.startsWith(
                 QLatin1String("3 element(s) of another program were left out and will not be saved: p:Note (3).")),
             qPrintable(prompts.shown().first().text));

    QStringList names;
    for (const Node *soundAlarm : theConfiguration->soundAlarms)
        names << soundAlarm->data(0).toString();
    QCOMPARE(names, (QStringList{"Energizer sound", "Gate sound"}));
    QVERIFY(itemNamed(QStringLiteral("over")));
    QCOMPARE(static_cast<GraphicsLine *>(itemNamed(QStringLiteral("over")))->points().size(), 2);

    QVERIFY(m_window->workspaceFile->save(false));
    QDomDocument saved;
    QVERIFY(XmlGate::parse(readAll(path("annotated.xml")), saved));
    QCOMPARE(count(saved, QStringLiteral("SoundAlarm")), 2);
    // Read again from what the station wrote, they are still there.
    QVERIFY(openFile(path("annotated.xml")));
    QCOMPARE(theConfiguration->soundAlarms.size(), 2);
}

void TestWorkspaceFileKeeps::theStationsElementsAreReadByTheirNamespace_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("leftOut");

    const QString station = QStringLiteral("xmlns:v=\"urn:example:velkor\"");
    const QString notes = QStringLiteral("xmlns:p=\"urn:example:notes\"");
    const QString none;
    QTest::newRow("the station's names under a prefix") << rewritten(station, QStringLiteral("v:")) << none;
    QTest::newRow("the station's names by default")
        << rewritten(QStringLiteral("xmlns=\"urn:example:velkor\""), QString()) << none;
    QTest::newRow("a prefix of another program, declared and unused") << rewritten(notes, QString()) << none;
    const QString elevenNames = QStringLiteral(
        "11 element(s) of another program were left out and will not be saved: %1Action (1), %1Energizer (1), "
        "%1Item (1), %1Point (1), %1Sector (1), %1Sensor (1), %1SoundAlarm (1), %1TWN (1), 3 more name(s).");
    QTest::newRow("another program's elements in every container")
        << rewritten(notes, QString(), foreignInEveryContainer(QStringLiteral("p:"))) << elevenNames.arg("p:");
    QTest::newRow("another program's elements, the station's under a prefix")
        << rewritten(station + ' ' + notes, QStringLiteral("v:"), foreignInEveryContainer(QStringLiteral("p:"), "v:"))
        << elevenNames.arg("p:");
    QTest::newRow("elements of no namespace in a file of the station's namespace")
        << rewritten(station, QStringLiteral("v:"), foreignInEveryContainer(QString(), QStringLiteral("v:")))
        << elevenNames.arg(QString());
    QTest::newRow("the station's names by default, another program's by its own")
        << rewritten(QStringLiteral("xmlns=\"urn:example:velkor\" ") + notes, QString(),
                     foreignInEveryContainer(QStringLiteral("p:")))
        << elevenNames.arg("p:");
}

// Whatever prefixes a file gives the station's names, and whatever another program
// put among them, the station reads and saves what it would from its own plain file;
// another program's elements are named once and never saved as the station's. What
// it saves, opened and saved again, is the same document.
void TestWorkspaceFileKeeps::theStationsElementsAreReadByTheirNamespace()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, leftOut);
    buildWindow();
    Prompt::Script prompts;
    QVERIFY(writeAll(path("plain.xml"), everyKindFile()));
    QVERIFY(openFile(path("plain.xml")));
    QVERIFY(m_window->workspaceFile->save(false));
    QDomDocument plain;
    QVERIFY(XmlGate::parse(readAll(path("plain.xml")), plain));
    const auto shownSince = [&prompts](int first) {
        QStringList texts;
        for (int shown = first; shown < prompts.shown().size(); ++shown)
            texts << prompts.shown().at(shown).text;
        return texts.join(QLatin1Char('\n'));
    };
    const QString plainNotices = shownSince(0);
    const int shownForPlain = prompts.shown().size();

    QVERIFY(writeAll(path("rewritten.xml"), file));
    QVERIFY(openFile(path("rewritten.xml")));
    // Told with what the plain file's open tells, first.
    QStringList expected{leftOut, plainNotices};
    expected.removeAll(QString());
    QCOMPARE(shownSince(shownForPlain), expected.join(QLatin1Char('\n')));
    QCOMPARE(tabTexts(), (QStringList{"North fence", "South"}));
    QVERIFY(m_window->workspaceFile->save(false));
    QDomDocument saved;
    const QByteArray savedBytes = readAll(path("rewritten.xml"));
    QVERIFY(XmlGate::parse(savedBytes, saved));
    QCOMPARE(withoutSensorUuids(saved), withoutSensorUuids(plain));

    QVERIFY(openFile(path("rewritten.xml")));
    QVERIFY(m_window->workspaceFile->save(false));
    QCOMPARE(readAll(path("rewritten.xml")), savedBytes);
}

// An older file is converted as a whole: its copy as it was keeps another program's
// elements, and the station still leaves them out and names them.
void TestWorkspaceFileKeeps::anOlderFileKeepsAnotherProgramsElementsInItsCopyOnly()
{
    buildWindow();
    QByteArray file = rewritten(QStringLiteral("xmlns:p=\"urn:example:notes\""), QString(),
                                foreignInEveryContainer(QStringLiteral("p:")));
    file.replace("Version=\"2.6.9\"", "Version=\"2.5.0\"");
    QVERIFY(writeAll(path("older.xml"), file));
    Prompt::Script prompts;
    prompts.answer(QMessageBox::Yes);
    QVERIFY(openFile(path("older.xml")));
    QStringList shown;
    for (const Prompt::Shown &prompt : prompts.shown())
        shown << prompt.text;
    const QStringList copies = shown.filter(QStringLiteral("The old file was saved as\n"));
    QCOMPARE(copies.size(), 1);
    const QByteArray copy = readAll(copies.first().section(QLatin1Char('\n'), 1));
    QVERIFY2(copy.contains("<p:TWSensors") && copy.contains("<p:Point"), copy.constData());
    QCOMPARE(shown.filter(QStringLiteral("11 element(s) of another program were left out")).size(), 1);
    QCOMPARE(tabTexts(), (QStringList{"North fence", "South"}));

    QVERIFY(m_window->workspaceFile->save(false));
    const QByteArray saved = readAll(path("older.xml"));
    QVERIFY2(!saved.contains("p:") && !saved.contains("urn:example:notes"), saved.constData());
    QDomDocument document;
    QVERIFY(XmlGate::parse(saved, document));
    QCOMPARE(count(document, QStringLiteral("TWSensors")), 1);
    QCOMPARE(count(document, QStringLiteral("Workplace")), 2);
}

void TestWorkspaceFileKeeps::linesKeepTheirStacking()
{
    buildWindow();
    QVERIFY(writeAll(path("annotated.xml"), annotatedFile()));
    Prompt::Script prompts;
    QVERIFY(openFile(path("annotated.xml")));
    QGraphicsItem *over = itemNamed(QStringLiteral("over"));
    QGraphicsItem *under = itemNamed(QStringLiteral("under"));
    QGraphicsItem *label = itemNamed(QStringLiteral("label1"));
    QVERIFY(over);
    QVERIFY(under);
    QVERIFY(label);
    const auto drawnAbove = [](const QGraphicsItem *a, const QGraphicsItem *b) { return a->zValue() > b->zValue(); };
    QVERIFY(drawnAbove(over, label));
    QVERIFY(drawnAbove(label, under));

    // Selected, the line under the label stays under it; deselected, every line
    // stands where the file put it.
    GraphicsScene *scene = WorkspaceTabs::sceneIn(m_window->ui->tabWidget, 0);
    GraphicsHelperClass::of(under)->setItemSelected(true);
    QVERIFY(drawnAbove(label, under));
    QVERIFY(m_window->workspaceFile->save(false));
    QCOMPARE(savedStacking(readAll(path("annotated.xml"))),
             (QMap<QString, QString>{{"over", "20"}, {"under", "7"}, {"label1", "15"}}));
    scene->deselectAll();
    QCOMPARE(over->zValue(), 20.0);
    QCOMPARE(under->zValue(), 7.0);
    QVERIFY(m_window->workspaceFile->save(false));
    QCOMPARE(savedStacking(readAll(path("annotated.xml"))),
             (QMap<QString, QString>{{"over", "20"}, {"under", "7"}, {"label1", "15"}}));

    QVERIFY(openFile(path("annotated.xml")));
    QCOMPARE(itemNamed(QStringLiteral("over"))->zValue(), 20.0);
    QCOMPARE(itemNamed(QStringLiteral("under"))->zValue(), 7.0);
}

QTEST_MAIN(TestWorkspaceFileKeeps)
#include "tst_workspacefilekeeps.moc"
