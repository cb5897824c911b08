#pragma once

#include "gui/app/WorkspaceFileText.h"
#include "gui/map/GraphicsBox.h"

#include <QByteArray>
#include <QDomDocument>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// The elements of one workspace of a file, made ready on a thread of their own a
// chunk ahead of the window's thread, which takes them one by one and makes their
// objects: each element's excerpt is parsed there, and a background picture or a
// site's logo decoded, so that no element costs the window's thread more than
// making its objects. A
// chunk holds at most ChunkElements elements or ChunkBytes of text, so that what
// waits ready weighs little beside what is made of it: a document weighs up to some
// twenty times its text where that is mostly markup (a site's devices), and its
// nodes, made on the other thread, come back to that thread's heap when the window's
// thread lets them go, where nothing the window makes can reuse them.
//
// The order is the one the workspace is read in: its node controllers, its taut-wire
// sensor units, then its map items bottom first.
class WorkspaceElementFeed
{
public:
    enum class Kind { NodeController, SensorUnit, Item };
    struct Element
    {
        Kind kind = Kind::Item;
        // A map item's "itemType".
        QString type;
        // What its reader takes of the element.
        QDomDocument document;
        // A fence line's text, whose points it reads as it goes.
        QByteArray text;
        GraphicsBox::DecodedPicture picture;
        // A site's logo, decoded (GraphicsTalvik::decodeLogo).
        QImage logo;
        // Elements passed by in it.
        int ignored = 0;
    };

    // The workspace is copied (its text is shared, not duplicated): the file's text
    // may let it go meanwhile.
    explicit WorkspaceElementFeed(const WorkspaceFileText::Workplace &workplace);
    // Waits for the chunk being made, if any.
    ~WorkspaceElementFeed();
    WorkspaceElementFeed(const WorkspaceElementFeed &) = delete;
    WorkspaceElementFeed &operator=(const WorkspaceElementFeed &) = delete;

    enum class Next { Taken, Waiting, End };
    // The next element into `element` when its chunk is made (Taken); Waiting while
    // it is being made, never waiting for it; End past the last.
    Next next(Element &element);
    // `ready` is called once the chunk being made is done, from the event loop.
    void whenReady(const std::function<void()> &ready);

private:
    struct Entry
    {
        Kind kind;
        WorkspaceFileText::Span span;
    };
    static constexpr int ChunkElements = 64;
    static constexpr int ChunkBytes = 64 * 1024;

    void startChunk();
    static QVector<Element> prepare(const WorkspaceFileText::Workplace &workplace, QVector<Entry> entries);
    // Logos decoded for the chunk, by name: the sites of a chunk share them.
    using Logos = QHash<QString, QImage>;
    static Element prepareOne(const WorkspaceFileText::Workplace &workplace, const Entry &entry, Logos &logos);

    WorkspaceFileText::Workplace m_workplace;
    QVector<Entry> m_entries;
    int m_toPrepare = 0;
    // The chunk being made comes back through a holder of its own, not through
    // the future's result store: Qt hands that over under locks a race checker
    // cannot see, where the holder's hand-over is announced (ThreadHandOver.h).
    std::shared_ptr<QVector<Element>> m_prepared;
    QFuture<void> m_preparing;
    QFutureWatcher<void> m_watcher;
    std::function<void()> m_ready;
    bool m_preparingAny = false;
    QVector<Element> m_chunk;
    int m_taken = 0;
};
