#pragma once

#include "base/files/XmlExcerpt.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDomDocument>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

// A workspace file held as its text (in UTF-8), with where each element stands that the
// station makes objects of: the frame's elements (timers apart), and per workspace
// its taut-wire units and its map items. Each element becomes a small document of
// its own only when it is read, holding only what its reader uses, and goes when
// its objects are made: a document of the whole file weighs some fifteen times its
// bytes, far more than the text kept here.
//
// Only the station's elements are taken, by namespace and local name (XmlNamespaces:
// those of the namespace of the root "Project", whatever prefix they are written
// with); every element of another program is left out wherever it stands, named in
// foreignNote(), and no document this hands out holds it.
//
// The text must have passed the XML gate: it is well-formed and free of entities.
class WorkspaceFileText
{
    Q_DECLARE_TR_FUNCTIONS(WorkspaceFileText)

public:
    // Where an element stands in the text, from its "<" to past its end tag, in bytes.
    struct Span
    {
        int begin = 0;
        int end = 0;
    };
    // A "Workplace" element (or any child of the station's of the first
    // "Workplaces"), with its taut-wire units and map items in file order.
    struct Workplace
    {
        QString name;
        QString uuid;
        // The station's names, and the prefixes declared around the workspace's
        // elements, for readers of their text.
        XmlNamespaces names;
        QVector<Span> nodeControllers; // "TWNC"
        QVector<Span> sensorUnits;     // "TWSensors"
        QVector<Span> items;           // "Item"
        // The element itself; once separated, its text, which the spans above are in.
        Span whole;
        QByteArray text;
    };

    // Reads where everything stands; false, with why in `reason`, when the text is no
    // workspace file (its root is not "Project", or it holds more than `maxSites`
    // sites: the caller owns the station's bounds). `xml` is decoded as its
    // declaration (or its byte-order mark) says, UTF-8 by default. `pause`, when
    // given, is called between elements now and then, so that a caller may break a
    // long read up.
    bool load(const QByteArray &xml, int maxSites, QString *reason, const std::function<void()> &pause = {});

    // Reads `converted`, a document made from this text's whole() and changed, in its
    // place; what the file's open left out is still told.
    bool reload(const QDomDocument &converted, int maxSites, QString *reason);

    // The root's "Version" attribute; "0.0.0" when it has none.
    QString version() const { return m_version; }
    // The "alarmCaption" of the "ColorStatus" element when it is the first child of
    // the root, else a null text.
    QString alarmCaption() const { return m_alarmCaption; }
    // A "Project" element holding what `use` takes of the root's children except the
    // timers and the workspaces (sound alarms and whatever else the frame holds).
    QDomDocument frame(const XmlExcerpt::Use &use, int *ignored) const;
    const QVector<Span> &timers() const { return m_timers; }
    const QVector<Workplace> &workplaces() const { return m_workplaces; }
    int itemCount() const;
    // Taut-wire sensor units and node controllers of every workspace.
    int unitCount() const;
    // Elements that no reader takes: children of a workspace of no kind the station
    // has, and every list of workspaces after the first, each counted with what it holds.
    int ignored() const { return m_ignored; }
    // Elements of another program, each counted with what it holds as one, and a
    // sentence naming them for the open's notice (empty when there are none).
    int foreignCount() const;
    QString foreignNote() const;
    // An attribute of the element at `span` of a workspace; only its start tag is read.
    // This and the other readers of a workspace's elements use the workspace alone,
    // so that a thread of its own may read them from a copy of it.
    static QString attribute(const Workplace &workplace, const Span &span, const QString &name);

    // What `use` takes of the element at `span`, in a document of its own; `ignored`
    // grows by the elements passed by.
    QDomDocument element(const Span &span, const XmlExcerpt::Use &use, int *ignored) const;
    // The same for an element of a workspace.
    static QDomDocument element(const Workplace &workplace, const Span &span, const XmlExcerpt::Use &use,
                                int *ignored);
    // The text (UTF-8) of the element at `span` of a workspace, for a reader that
    // reads it as it goes; valid while the workspace's text is kept.
    static QByteArray elementText(const Workplace &workplace, const Span &span);
    // Gives each workspace a text of its own and keeps only the frame's as the rest,
    // so that each workspace's text can go as soon as its objects are made
    // (dropWorkplace); whole() is no more after it, and a second call does nothing.
    // `pause`, when given, is called before each workspace's text is copied.
    void separateWorkplaces(const std::function<void()> &pause = {});
    void dropWorkplace(int index);
    // The whole file as one document, as it is (another program's elements too: a
    // conversion keeps a copy of the file as it was), for what must change it as a
    // whole; reload() takes the station's elements of the result.
    QDomDocument whole() const;

private:
    class Scan;
    // Spans are found in the decoded text; they and the text are kept in UTF-8,
    // half the size: `utf8` when it is the text's already, else the text encoded.
    void keepAsUtf8(const QString &text, const QByteArray &utf8, const std::function<void()> &pause);

    QByteArray m_text;
    QString m_version;
    QString m_alarmCaption;
    XmlNamespaces m_names;
    QMap<QString, int> m_foreign;
    QVector<Span> m_frame;
    QVector<Span> m_timers;
    QVector<Workplace> m_workplaces;
    int m_ignored = 0;
    bool m_separated = false;
};
