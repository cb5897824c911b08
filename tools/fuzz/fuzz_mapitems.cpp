// libFuzzer target over the readers of the map items and energizer sites of a
// workspace file. The input is an XML document whose "Item" elements (the root
// included) are read as the workspace loader reads them: buttons, pictures, labels,
// triangles and fence lines first, then taut-wire sectors, then energizer sites.
// Every item read is saved, and the saved items are read into a fresh workspace.
// Both times nothing may fall out of the element tree: every item's node stays in it
// with rows and parent links that agree, and the second reading holds as many nodes
// as the first.

#include "base/files/XmlGate.h"
#include "base/model/Node.h"
#include "base/model/TreeModel.h"
#include "base/settings/Configuration.h"
#include "gui/map/GraphicsBox.h"
#include "gui/map/GraphicsCircle.h"
#include "gui/map/GraphicsLabel.h"
#include "gui/map/GraphicsLine.h"
#include "gui/map/GraphicsScene.h"
#include "gui/map/GraphicsTalvik.h"
#include "gui/map/GraphicsTriangle.h"

#include <QApplication>
#include <QDomDocument>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Enough for every kind and every reference between them, small enough to stay fast.
constexpr int maxItems = 24;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

// The loader's three passes: 0 the plain items, 1 the sectors, 2 the energizer sites.
int passOf(const QString &itemType)
{
    if (itemType == QLatin1String("TWSector"))
        return 1;
    if (itemType == QLatin1String("TalvikOrn"))
        return 2;
    return 0;
}

// The nodes a view of the element tree reaches from the root through the rows, each
// with a parent link that agrees.
QSet<const Node *> treeNodes(const Node *root)
{
    QSet<const Node *> reached{root};
    QList<const Node *> pending{root};
    while (!pending.isEmpty()) {
        const Node *node = pending.takeLast();
        for (const Node *child : node->children) {
            if (child->parent() != node)
                fail("a node's row and its parent link disagree");
            if (reached.contains(child))
                fail("a node is reached twice");
            reached.insert(child);
            pending.append(child);
        }
    }
    return reached;
}

// One workspace as the main window wires it: its scene moves nodes through the
// element tree's model, and the state rows of its sites are kept apart.
class Workspace
{
public:
    Workspace()
    {
        model.setRootNode(new Node(QStringLiteral("tree")));
        model.insertNode(model.rootNode(), 0, scene.rootNode());
        scene.setNodeRemovedCallback([this](Node *node) { model.detachNode(node); });
        scene.setNodeInsertedCallback([this](Node *parent, int row, Node *node) { model.insertNode(parent, row, node); });
    }
    ~Workspace()
    {
        for (GraphicsTalvik *site : sites)
            delete site->stateNode();
    }

    void read(const QDomElement &element)
    {
        const QString itemType = element.attribute(QStringLiteral("itemType"));
        if (itemType == QLatin1String("Button"))
            take(new GraphicsBox(GraphicsBox::ActionButton), element);
        else if (itemType == QLatin1String("image"))
            take(new GraphicsBox(GraphicsBox::BackgroundPicture), element);
        else if (itemType == QLatin1String("Text"))
            take(new GraphicsLabel, element);
        else if (itemType == QLatin1String("Triangle"))
            take(new GraphicsTriangle, element);
        else if (itemType == QLatin1String("line"))
            take(new GraphicsLine, element);
        else if (itemType == QLatin1String("TWSector"))
            take(new GraphicsCircle, element);
        else if (itemType == QLatin1String("TalvikOrn"))
            sites.append(take(new GraphicsTalvik, element));
    }

    // Every item's node in the element tree; the number of nodes there.
    int check() const
    {
        const QSet<const Node *> reached = treeNodes(model.rootNode());
        for (const auto &entry : items) {
            if (!reached.contains(entry.second->node()))
                fail("an item's node fell out of the element tree");
        }
        return reached.size();
    }

    QDomElement save(QDomDocument &document) const
    {
        QDomElement root = document.createElement(QStringLiteral("Workplace"));
        for (const auto &entry : items)
            root.appendChild(GraphicsScene::saveItem(entry.first, document));
        return root;
    }

    // The model owns the nodes, so it goes after the scene and its items.
    TreeModel model;
    GraphicsScene scene{QStringLiteral("Workspace1"), 3};
    QList<GraphicsTalvik *> sites;
    QList<QPair<QGraphicsItem *, GraphicsHelperClass *>> items;

private:
    // Takes the item in as the loader does, then lets it read its element.
    template <class Item>
    Item *take(Item *item, const QDomElement &element)
    {
        scene.addMapItem(item, false);
        item->node()->setParent(scene.rootNode());
        item->readXml(element);
        items.append(qMakePair(static_cast<QGraphicsItem *>(item), static_cast<GraphicsHelperClass *>(item)));
        return item;
    }
};

QList<QDomElement> itemElements(const QDomElement &root)
{
    QList<QDomElement> all;
    if (root.tagName() == QLatin1String("Item"))
        all.append(root);
    for (QDomElement item = root.firstChildElement(QStringLiteral("Item")); !item.isNull() && all.size() < maxItems;
         item = item.nextSiblingElement(QStringLiteral("Item")))
        all.append(item);
    return all;
}

int readInPasses(Workspace &workspace, const QList<QDomElement> &elements)
{
    for (int pass = 0; pass < 3; ++pass) {
        for (const QDomElement &element : elements) {
            if (passOf(element.attribute(QStringLiteral("itemType"))) == pass)
                workspace.read(element);
        }
    }
    return workspace.check();
}

} // namespace

// At global scope and outside the C-linkage entry points, where the resource's
// initialiser is declared under its own name.
static void loadIcons()
{
    Q_INIT_RESOURCE(icons);
}

// The leaks of system libraries and of Qt 5.15's offscreen platform plugin that the
// tests suppress too (tests/lsan.supp says why); any leak of ours is still found.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libdbus-1\n"
           "leak:libglib-2.0\n"
           "leak:libgobject-2.0\n"
           "leak:libqoffscreen\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QPlatformCursor::QPlatformCursor\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QObject::QObject\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velkor-no-bus");
    qInstallMessageHandler(silent);
    static QApplication application(*argc, *argv);
    loadIcons();
    // One configured sound alarm, for sector and site actions to copy.
    static VelkorPalisor::Configuration configuration;
    auto *siren = new Node(QStringLiteral("Siren"));
    siren->type = NodeType::SoundAlarm;
    siren->columns = {QStringLiteral("Siren"), QVariant(), QStringLiteral("{00000000-0000-0000-0000-000000000007}")};
    configuration.soundAlarms = {siren};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QDomDocument input;
    if (!XmlGate::parse(QByteArray(reinterpret_cast<const char *>(data), int(size)), input))
        return 0;

    QDomDocument saved;
    int firstCount = 0;
    {
        Workspace first;
        firstCount = readInPasses(first, itemElements(input.documentElement()));
        saved.appendChild(first.save(saved));
    }
    Workspace second;
    if (readInPasses(second, itemElements(saved.documentElement())) != firstCount)
        fail("the saved items read back into another number of nodes");
    return 0;
}
