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
    // The other program's elements are passed by, and the operator told so.
    QCOMPARE(prompts.shown().size(), 1);
    QVERIFY2(prompts.shown().first().text.startsWith(QLatin1String("3 element(s) of the file were ignored")),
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
