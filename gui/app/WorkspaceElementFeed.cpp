#include "gui/app/WorkspaceElementFeed.h"

#include "base/comms/ControlUnitTWNC.h"
#include "base/comms/ControlUnitTWS.h"
#include "base/comms/EnergizerSite.h"
#include "base/diagnostics/ThreadHandOver.h"
#include "gui/map/GraphicsTalvik.h"

#include <QtConcurrent>

#include <utility>

namespace {

// What each kind of map item reads of its element: a sector its members, a button
// its action, a site its devices; the others their attributes alone (a fence line
// reads its points from the element's text).
const XmlExcerpt::Use &itemUse(const QString &type)
{
    static const XmlExcerpt::Use attributesOnly;
    static const XmlExcerpt::Use everyChild = {{}};
    static const XmlExcerpt::Use firstChild = {{QString(), 1}};
    if (type == QLatin1String("TalvikOrn"))
        return EnergizerSite::elementUse();
    if (type == QLatin1String("TWSector"))
        return everyChild;
    if (type == QLatin1String("Button"))
        return firstChild;
    return attributesOnly;
}

} // namespace

WorkspaceElementFeed::WorkspaceElementFeed(const WorkspaceFileText::Workplace &workplace)
    : m_workplace(workplace)
{
    m_entries.reserve(workplace.nodeControllers.size() + workplace.sensorUnits.size() + workplace.items.size());
    for (const WorkspaceFileText::Span &span : workplace.nodeControllers)
        m_entries << Entry{Kind::NodeController, span};
    for (const WorkspaceFileText::Span &span : workplace.sensorUnits)
        m_entries << Entry{Kind::SensorUnit, span};
    // Items of one height stack as the file lists them when the bottom one comes first.
    for (auto it = workplace.items.crbegin(); it != workplace.items.crend(); ++it)
        m_entries << Entry{Kind::Item, *it};
    QObject::connect(&m_watcher, &QFutureWatcherBase::finished, [this] {
        const std::function<void()> ready = std::move(m_ready);
        m_ready = nullptr;
        if (ready)
            ready();
    });
    startChunk();
}

WorkspaceElementFeed::~WorkspaceElementFeed()
{
    m_preparing.waitForFinished();
}

void WorkspaceElementFeed::startChunk()
{
    m_preparingAny = m_toPrepare < m_entries.size();
    if (!m_preparingAny)
        return;
    int bytes = 0;
    int end = m_toPrepare;
    while (end < m_entries.size() && end - m_toPrepare < ChunkElements && bytes < ChunkBytes) {
        bytes += m_entries.at(end).span.end - m_entries.at(end).span.begin;
        ++end;
    }
    m_prepared = std::make_shared<QVector<Element>>();
    // What this thread set up happens before the chunk is made, and the chunk
    // before this thread takes it (next()).
    announceDone(&m_watcher);
    m_preparing = QtConcurrent::run([prepared = m_prepared, token = &m_watcher, workplace = m_workplace,
                                     entries = m_entries.mid(m_toPrepare, end - m_toPrepare)] {
        learnDone(token);
        *prepared = prepare(workplace, entries);
        announceDone(token);
    });
    m_toPrepare = end;
}

WorkspaceElementFeed::Next WorkspaceElementFeed::next(Element &element)
{
    if (m_taken >= m_chunk.size()) {
        if (!m_preparingAny)
            return Next::End;
        if (!m_preparing.isFinished())
            return Next::Waiting;
        learnDone(&m_watcher);
        m_chunk = std::move(*m_prepared);
        m_prepared.reset();
        m_taken = 0;
        // The next chunk is made while this one's objects are.
        startChunk();
    }
    element = std::move(m_chunk[m_taken]);
    ++m_taken;
    return Next::Taken;
}

void WorkspaceElementFeed::whenReady(const std::function<void()> &ready)
{
    m_ready = ready;
    // A future finished already is told from the event loop all the same.
    m_watcher.setFuture(m_preparing);
}

QVector<WorkspaceElementFeed::Element> WorkspaceElementFeed::prepare(const WorkspaceFileText::Workplace &workplace,
                                                                    QVector<Entry> entries)
{
    QVector<Element> elements;
    elements.reserve(entries.size());
    Logos logos;
    for (const Entry &entry : qAsConst(entries))
        elements << prepareOne(workplace, entry, logos);
    return elements;
}

WorkspaceElementFeed::Element WorkspaceElementFeed::prepareOne(const WorkspaceFileText::Workplace &workplace,
                                                               const Entry &entry, Logos &logos)
{
    Element element;
    element.kind = entry.kind;
    if (entry.kind != Kind::Item) {
        const XmlExcerpt::Use &use =
            entry.kind == Kind::NodeController ? ControlUnitTWNC::elementUse() : ControlUnitTWS::elementUse();
        element.document = WorkspaceFileText::element(workplace, entry.span, use, &element.ignored);
        return element;
    }
    element.type = WorkspaceFileText::attribute(workplace, entry.span, QStringLiteral("itemType"));
    // A fence line's children are all points: none of them is passed by.
    const bool line = element.type == QLatin1String("line");
    element.document =
        WorkspaceFileText::element(workplace, entry.span, itemUse(element.type), line ? nullptr : &element.ignored);
    if (line)
        element.text = WorkspaceFileText::elementText(workplace, entry.span);
    if (element.type == QLatin1String("image")) {
        QDomElement picture = element.document.documentElement();
        element.picture = GraphicsBox::decodePicture(picture);
        // Decoded, its text (twice the picture's bytes) need not wait for the window.
        picture.removeAttribute(QStringLiteral("picture"));
    } else if (element.type == QLatin1String("TalvikOrn")) {
        const QString logo = element.document.documentElement().attribute(QStringLiteral("logo"));
        auto known = logos.find(logo);
        if (known == logos.end())
            known = logos.insert(logo, GraphicsTalvik::decodeLogo(logo));
        element.logo = *known;
    }
    return element;
}
