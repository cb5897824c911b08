#include "gui/app/WorkspaceOpening.h"

#include "base/comms/ControlUnitQX.h"
#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/DataCenter.h"
#include "base/comms/EnergizerSite.h"
#include "base/comms/TimerUnit.h"
#include "base/diagnostics/ThreadHandOver.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/app/UnitWiring.h"
#include "gui/app/WorkspaceTabs.h"
#include "gui/map/FenceLineIndex.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/GraphicsTriangle.h"
#include "gui/stationwindows/Prompt.h"

#include <QAction>
#include <QDomDocument>
#include <QHash>
#include <QSet>
#include <QTabWidget>
#include <QtConcurrent>
#include <QUuid>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// What the file's frame is read for: the alarm caption and the sound alarms.
const XmlExcerpt::Use &frameUse()
{
    static const XmlExcerpt::Use use = {{QStringLiteral("ColorStatus"), 1}, {QStringLiteral("SoundAlarm")}};
    return use;
}

} // namespace

struct WorkspaceOpening::References
{
    // Every node of the workspaces by uuid, the first in tree order where two share one.
    QHash<QUuid, Node *> byUuid;
    QSet<Node *> placed;
    // The walk through the tree being indexed, kept between slices: each node on
    // the way down with the index of its next child. A tree of any depth costs a
    // vector, never the stack. The scene whose tree it walks, should anything take
    // it away between two slices.
    std::vector<std::pair<Node *, int>> walk;
    QPointer<GraphicsScene> walking;

    // Indexes the next node of the walk; false once the walk is through its tree.
    bool indexNext()
    {
        if (!walking)
            walk.clear();
        while (!walk.empty() && walk.back().second >= walk.back().first->children.size())
            walk.pop_back();
        if (walk.empty())
            return false;
        Node *node = walk.back().first->children.at(walk.back().second++);
        const QUuid uuid = WorkspaceFile::uuidOf(node);
        if (!uuid.isNull() && !byUuid.contains(uuid))
            byUuid.insert(uuid, node);
        walk.emplace_back(node, 0);
        return true;
    }
};

struct WorkspaceOpening::ControllerReading
{
    ControllerReading(ControlUnitTWNC *unit, QDomDocument element)
        : unit(unit)
        , document(std::move(element))
        , reading(*unit, document.documentElement())
    {
    }
    // Gone with its workspace, should anything take the workspace away between two
    // slices.
    QPointer<ControlUnitTWNC> unit;
    // Lives while the nodes are read.
    QDomDocument document;
    ControlUnitTWNC::XmlReading reading;
};

struct WorkspaceOpening::Workplace
{
    // Gone with its tab, should anything take the tab away between two slices.
    QPointer<GraphicsScene> scene;
    QList<QObject *> referencing;
    // Markers ride on the fence lines read before them, as if dropped there.
    FenceLineIndex lines;
    // Each element is a document only while its objects are made, and holds only
    // what its reader uses.
    std::unique_ptr<WorkspaceElementFeed> feed;
    std::unique_ptr<ControllerReading> controller;
};

WorkspaceOpening::WorkspaceOpening(const WorkspaceFile::Parts &parts, std::function<void()> clearWorkspaces,
                                   QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_clearWorkspaces(std::move(clearWorkspaces))
    , m_progress(std::make_unique<LoadProgress>(parts.window, tr("Opening the workspaces...")))
{
    connect(&m_reading, &QFutureWatcherBase::finished, this, &WorkspaceOpening::takeReading);
}

WorkspaceOpening::~WorkspaceOpening()
{
    // A scene left half read keeps its signals quiet no longer.
    if (m_workplace && m_workplace->scene)
        m_workplace->scene->blockSignals(false);
}

void WorkspaceOpening::post(void (WorkspaceOpening::*step)())
{
    QMetaObject::invokeMethod(this, step, Qt::QueuedConnection);
}

void WorkspaceOpening::readFrom(std::function<WorkspaceFileReading()> read)
{
    m_progress->waitingForThread();
    m_readingResult = std::make_shared<WorkspaceFileReading>();
    m_reading.setFuture(QtConcurrent::run([result = m_readingResult, read = std::move(read), token = &m_reading] {
        *result = read();
        announceDone(token);
    }));
}

void WorkspaceOpening::takeReading()
{
    m_progress->startSlice();
    learnDone(&m_reading);
    // The holder's copy of the text would outlive every workspace dropped from ours;
    // an empty future told to the watcher would come back as finished.
    WorkspaceFileReading reading = std::move(*m_readingResult);
    m_readingResult.reset();
    disconnect(&m_reading, nullptr, this, nullptr);
    m_reading.setFuture({});
    if (!reading.reason.isEmpty()) {
        m_progress.reset();
        emit refused(reading.reason);
        return;
    }
    emit accepted(reading.text);
    build(std::move(reading.text));
}

void WorkspaceOpening::build(WorkspaceFileText text)
{
    m_text = std::move(text);
    post(&WorkspaceOpening::readFrame);
}

void WorkspaceOpening::readFrame()
{
    m_progress->startSlice();
    // The window repaints while a large file is read: an auto-save meanwhile would
    // write what is half read.
    if (m_parts.save)
        m_parts.save->setEnabled(false);
    m_progress->expect(m_text.itemCount() + m_text.unitCount());
    m_clearWorkspaces();
    m_text.separateWorkplaces();
    m_read.ignored = m_text.ignored();
    if (GraphicsScene *first = m_parts.workspaces->sceneOf(0))
        first->setAlarmCaption(m_text.alarmCaption());
    if (theConfiguration)
        theConfiguration->loadSoundAlarms(m_text.frame(frameUse(), &m_read.ignored).documentElement());
    m_next = 0;
    post(&WorkspaceOpening::readTimers);
}

void WorkspaceOpening::readTimers()
{
    m_progress->startSlice();
    if (m_parts.timers) {
        const QVector<WorkspaceFileText::Span> &spans = m_text.timers();
        for (; m_next < spans.size(); ++m_next) {
            if (m_progress->sliceIsOver()) {
                post(&WorkspaceOpening::readTimers);
                return;
            }
            m_timers << TimerEntry::fromElement(m_text.element(spans.at(m_next), {}, &m_read.ignored).documentElement(),
                                                &m_timerProblems);
        }
        m_parts.timers->load(std::exchange(m_timers, {}), std::exchange(m_timerProblems, {}));
    }
    m_next = 0;
    post(&WorkspaceOpening::beginWorkplace);
}

// Filled while its root is out of the element tree: nodes are linked directly and
// the tree is told once, when the workspace goes back in. Items are read bottom
// first, so that items of one height stack as the file lists them.
void WorkspaceOpening::beginWorkplace()
{
    m_progress->startSlice();
    if (m_next >= m_text.workplaces().size()) {
        m_references = std::make_unique<References>();
        m_next = 0;
        post(&WorkspaceOpening::indexReferenced);
        return;
    }
    const WorkspaceFileText::Workplace &workplace = m_text.workplaces().at(m_next);
    WorkspaceTabs *tabs = m_parts.workspaces;
    const QString &name = workplace.name;
    if (m_next > 0)
        tabs->appendWorkspace(name);
    const int tab = tabs->count() - 1;
    m_parts.tabs->setTabText(tab, name);
    GraphicsScene *scene = tabs->sceneOf(tab);
    tabs->takeOutOfElementTree(scene);
    // A map shown meanwhile is drawn between slices: its buttons, each drawn through
    // its shadow, come once it is read (embedWidgetsOfShownMaps), and its rect stays
    // put until then.
    scene->deferWidgets();
    scene->settleSceneRect();
    // Nothing is selected or shown while the items arrive outside the element tree.
    scene->blockSignals(true);
    Node *root = scene->rootNode();
    root->setData(0, name);
    const QUuid uuid = QUuid::fromString(workplace.uuid);
    root->setData(WorkspaceFile::UuidColumn, (uuid.isNull() ? QUuid::createUuid() : uuid).toString());
    m_workplace = std::make_unique<Workplace>();
    m_workplace->scene = scene;
    m_workplace->feed = std::make_unique<WorkspaceElementFeed>(workplace);
    post(&WorkspaceOpening::readElements);
}

void WorkspaceOpening::readElements()
{
    m_progress->startSlice();
    WorkspaceElementFeed::Element element;
    while (m_workplace->scene) {
        if (m_workplace->controller) {
            readControllerNode();
        } else {
            switch (m_workplace->feed->next(element)) {
            case WorkspaceElementFeed::Next::Waiting:
                m_progress->waitingForThread();
                m_workplace->feed->whenReady([this] { readElements(); });
                return;
            case WorkspaceElementFeed::Next::End:
                endWorkplace();
                return;
            case WorkspaceElementFeed::Next::Taken:
                readElement(element);
                break;
            }
        }
        if (m_progress->sliceIsOver()) {
            post(&WorkspaceOpening::readElements);
            return;
        }
    }
    endWorkplace();
}

void WorkspaceOpening::readElement(WorkspaceElementFeed::Element &element)
{
    m_progress->step();
    m_read.ignored += element.ignored;
    GraphicsScene *scene = m_workplace->scene;
    Node *root = scene->rootNode();
    if (element.kind == WorkspaceElementFeed::Kind::NodeController) {
        // Its rows are read before it joins the panel of their states.
        auto *controller = new ControlUnitTWNC(root, nullptr);
        controller->buildTree();
        addUnit(controller);
        m_workplace->controller = std::make_unique<ControllerReading>(controller, std::move(element.document));
    } else if (element.kind == WorkspaceElementFeed::Kind::SensorUnit) {
        auto *sensors = new ControlUnitTWS(root, nullptr);
        sensors->stateModel = m_parts.twsStates;
        sensors->buildTree();
        sensors->loadXml(element.document.documentElement());
        addUnit(sensors);
    } else if (!readItem(element, scene, m_workplace->referencing, m_workplace->lines)) {
        ++m_read.ignored;
    }
}

void WorkspaceOpening::readControllerNode()
{
    ControllerReading &controller = *m_workplace->controller;
    if (!controller.unit || !controller.reading.readNextNode())
        endControllerReading();
}

void WorkspaceOpening::endControllerReading()
{
    if (ControlUnitTWNC *unit = m_workplace->controller->unit) {
        unit->stateModel = m_parts.twncStates;
        unit->joinModels();
    }
    m_workplace->controller.reset();
}

void WorkspaceOpening::addUnit(ControlUnitAbstract *unit)
{
    if (m_parts.dataCenter)
        m_parts.dataCenter->addUnit(unit);
    m_read.units << unit;
}

void WorkspaceOpening::endWorkplace()
{
    if (m_workplace->controller)
        endControllerReading();
    if (GraphicsScene *scene = m_workplace->scene) {
        m_read.pendingReferences << m_workplace->referencing;
        scene->blockSignals(false);
        scene->deselectAll();
        Node *root = scene->rootNode();
        std::stable_sort(root->children.begin(), root->children.end(), nodeTypeLess);
    }
    m_workplace.reset();
    // A workspace's text goes as soon as its objects are made: they need the room.
    m_text.dropWorkplace(m_next);
    ++m_next;
    post(&WorkspaceOpening::beginWorkplace);
}

bool WorkspaceOpening::readItem(WorkspaceElementFeed::Element &read, GraphicsScene *scene,
                                QList<QObject *> &referencing, FenceLineIndex &lines)
{
    const QDomElement element = read.document.documentElement();
    const QString &type = read.type;
    Node *root = scene->rootNode();
    const auto linkNode = [root](GraphicsHelperClass *helper) {
        if (helper->node() && !helper->node()->parent())
            helper->node()->setParent(root);
    };
    if (type == QLatin1String("image") || type == QLatin1String("Button")) {
        const bool picture = type == QLatin1String("image");
        auto *box = new GraphicsBox(picture ? GraphicsBox::BackgroundPicture : GraphicsBox::ActionButton);
        box->readXml(element, std::move(read.picture));
        scene->addMapItem(box, false, false);
        if (picture) {
            box->setZValue(0);
            scene->setBackgroundItem(box);
        } else {
            linkNode(box);
        }
    } else if (type == QLatin1String("Text") || type == QLatin1String("line")) {
        GraphicsHelperClass *helper = nullptr;
        QGraphicsItem *item = nullptr;
        if (type == QLatin1String("Text")) {
            auto *label = new GraphicsLabel;
            helper = label;
            item = label;
        } else {
            auto *line = new GraphicsLine;
            helper = line;
            item = line;
        }
        helper->readXml(element);
        if (type == QLatin1String("line"))
            static_cast<GraphicsLine *>(item)->readPoints(read.text, m_text.workplaces().at(m_next).names);
        scene->addMapItem(item, false, false);
        linkNode(helper);
        if (type == QLatin1String("line"))
            lines.add(item);
    } else if (type == QLatin1String("TWSector")) {
        auto *sector = new GraphicsCircle;
        scene->addMapItem(sector, false, false);
        linkNode(sector);
        sector->readXmlLeavingMembers(element);
        sector->settleOn(lines.topmostUnder(*sector));
        referencing.prepend(sector);
    } else if (type == QLatin1String("Triangle")) {
        auto *triangle = new GraphicsTriangle;
        scene->addMapItem(triangle, false, false);
        linkNode(triangle);
        triangle->readXml(element);
        triangle->settleOn(lines.topmostUnder(*triangle));
    } else if (type == QLatin1String("TalvikOrn")) {
        auto *site = new GraphicsTalvik(element.attribute(QStringLiteral("logo")), read.logo);
        site->readXmlLeavingActions(element);
        scene->addMapItem(site, false, false);
        linkNode(site);
        auto *unit = new ControlUnitQX(site->site(), root, nullptr);
        unit->stateModel = m_parts.energizerStates;
        unit->joinModels();
        addUnit(unit);
        referencing.prepend(site);
    } else {
        return false;
    }
    return true;
}

// Sites and sectors name their actions and members by uuid; any element of any
// workspace of the file may be one, wherever the file has it. A workspace of units
// holds hundreds of thousands of rows: the slice may end between any two.
void WorkspaceOpening::indexReferenced()
{
    m_progress->startSlice();
    WorkspaceTabs *tabs = m_parts.workspaces;
    References &references = *m_references;
    while (!m_progress->sliceIsOver()) {
        if (references.indexNext())
            continue;
        if (m_next >= tabs->count()) {
            m_next = 0;
            post(&WorkspaceOpening::resolveReferences);
            return;
        }
        if (GraphicsScene *scene = tabs->sceneOf(m_next)) {
            references.walking = scene;
            references.walk.emplace_back(scene->rootNode(), 0);
        }
        ++m_next;
    }
    post(&WorkspaceOpening::indexReferenced);
}

// An element hangs in one place only: a second reference to it is dropped, the first
// one kept.
void WorkspaceOpening::resolveReferences()
{
    m_progress->startSlice();
    References &references = *m_references;
    const auto find = [&references](const QString &uuidText) -> Node * {
        Node *node = references.byUuid.value(QUuid::fromString(uuidText));
        if (!node || references.placed.contains(node))
            return nullptr;
        references.placed.insert(node);
        return node;
    };
    for (; m_next < m_read.pendingReferences.size(); ++m_next) {
        if (m_progress->sliceIsOver()) {
            post(&WorkspaceOpening::resolveReferences);
            return;
        }
        QObject *item = m_read.pendingReferences.at(m_next);
        if (auto *site = qobject_cast<GraphicsTalvik *>(item))
            m_read.dropped += site->resolveActions(find);
        else if (auto *sector = qobject_cast<GraphicsCircle *>(item))
            m_read.dropped += sector->resolveMembers(find);
    }
    m_read.pendingReferences.clear();
    m_references.reset();
    m_next = 0;
    post(&WorkspaceOpening::putIntoElementTree);
}

void WorkspaceOpening::putIntoElementTree()
{
    m_progress->startSlice();
    WorkspaceTabs *tabs = m_parts.workspaces;
    for (; m_next < tabs->count(); ++m_next) {
        if (m_progress->sliceIsOver()) {
            post(&WorkspaceOpening::putIntoElementTree);
            return;
        }
        tabs->putIntoElementTree(tabs->sceneOf(m_next));
        WorkspaceTabs::settleUnboundLabels(tabs->sceneOf(m_next));
    }
    m_next = 0;
    post(&WorkspaceOpening::wireUnits);
}

void WorkspaceOpening::wireUnits()
{
    m_progress->startSlice();
    for (; m_next < m_read.units.size(); ++m_next) {
        if (m_progress->sliceIsOver()) {
            post(&WorkspaceOpening::wireUnits);
            return;
        }
        ControlUnitAbstract *unit = m_read.units.at(m_next);
        if (!unit)
            continue;
        unit->siteModel = m_parts.elements;
        if (m_parts.unitWiring)
            m_parts.unitWiring->wire(unit);
    }
    post(&WorkspaceOpening::rebuildStates);
}

void WorkspaceOpening::rebuildStates()
{
    m_progress->startSlice();
    // The panel of the states is filtered once, as the first tab becomes current.
    m_parts.workspaces->rebuildEnergizerStates(WorkspaceTabs::PanelFilter::WithTheTabChange);
    post(&WorkspaceOpening::showFirstTab);
}

void WorkspaceOpening::showFirstTab()
{
    m_progress->startSlice();
    if (m_parts.save)
        m_parts.save->setEnabled(false);
    m_parts.tabs->setCurrentIndex(0);
    post(&WorkspaceOpening::takeTheMode);
}

void WorkspaceOpening::takeTheMode()
{
    m_progress->startSlice();
    emit workspacesRead();
    post(&WorkspaceOpening::followFirstTab);
}

void WorkspaceOpening::followFirstTab()
{
    m_progress->startSlice();
    m_parts.workspaces->currentTabChanged(0);
    post(&WorkspaceOpening::finish);
}

void WorkspaceOpening::finish()
{
    m_progress->startSlice();
    embedWidgetsOfShownMaps();
    m_progress.reset();
    emit built();
    reportLeftOut();
}

// A map that a view showed before it was read gets no show to embed its widgets at.
void WorkspaceOpening::embedWidgetsOfShownMaps() const
{
    WorkspaceTabs *tabs = m_parts.workspaces;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        GraphicsScene *scene = tabs->sceneOf(tab);
        if (scene && !scene->views().isEmpty())
            scene->embedWidgets();
    }
}

// What the open left out is gone from the next save as well: the operator hears of
// it now, not when an alarm action is missed.
void WorkspaceOpening::reportLeftOut() const
{
    QStringList notes;
    if (m_text.foreignCount() > 0)
        notes << m_text.foreignNote();
    if (m_read.ignored > 0)
        notes << tr("%n element(s) of the file were ignored: the station does not use them (sensors or nodes "
                    "past those a unit has, repeated nodes and sectors, elements of no kind it reads).",
                    nullptr, m_read.ignored);
    if (m_read.dropped > 0)
        notes << tr("%n reference(s) of sites and sectors were dropped: their element is missing, is named "
                    "twice, or holds the site or sector itself.",
                    nullptr, m_read.dropped);
    if (!notes.isEmpty())
        Prompt::warning(m_parts.window, tr("Warning"), notes.join(QStringLiteral("\n")));
}
