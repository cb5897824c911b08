#include "gui/app/WorkspaceFileText.h"

#include <QBuffer>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A reader of `bytes` through `buffer`: it decodes them a buffer at a time as it
// goes, not the whole of them before its first token.
std::unique_ptr<QXmlStreamReader> bufferedReader(QBuffer &buffer, const QByteArray &bytes)
{
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return std::make_unique<QXmlStreamReader>(&buffer);
}

// As the XML parser decodes bytes: by the declared encoding, else by the byte-order
// mark, else as UTF-8.
QTextCodec *codecOf(const QByteArray &xml)
{
    QBuffer buffer;
    const std::unique_ptr<QXmlStreamReader> declaration = bufferedReader(buffer, xml);
    declaration->readNext();
    QTextCodec *codec = nullptr;
    const QString encoding = declaration->documentEncoding().toString();
    if (!encoding.isEmpty())
        codec = QTextCodec::codecForName(encoding.toLatin1());
    if (!codec)
        codec = QTextCodec::codecForUtfText(xml, QTextCodec::codecForName("UTF-8"));
    return codec;
}

constexpr int Utf8Mib = 106;

// Work between two calls of a read's pause: bytes decoded, places of elements found.
constexpr int PauseBytes = 1 << 20;
constexpr int PausePlaces = 4096;

// `xml` decoded by `codec`, a piece at a time with `pause` between pieces.
QString decoded(QTextCodec *codec, const QByteArray &xml, const std::function<void()> &pause)
{
    if (!pause || xml.size() <= PauseBytes)
        return codec->toUnicode(xml);
    // The decoder carries a character cut at a piece's end over to the next piece.
    const std::unique_ptr<QTextDecoder> decoder(codec->makeDecoder());
    QString text;
    // No encoding takes fewer bytes than characters.
    text.reserve(xml.size());
    for (int begin = 0; begin < xml.size(); begin += PauseBytes) {
        text += decoder->toUnicode(xml.constData() + begin, std::min(PauseBytes, xml.size() - begin));
        pause();
    }
    return text;
}

// Bytes of the UTF-8 form of the character at `index`, which moves past it.
int utf8Length(const QString &text, int &index)
{
    const ushort unicode = text.at(index++).unicode();
    if (unicode < 0x80)
        return 1;
    if (unicode < 0x800)
        return 2;
    if (QChar::isHighSurrogate(unicode) && index < text.size() && text.at(index).isLowSurrogate()) {
        ++index;
        return 4;
    }
    return 3;
}

// What `use` takes of the element at `span` of `text`, as a document of its own.
QDomDocument excerpt(const QByteArray &text, const WorkspaceFileText::Span &span, const XmlExcerpt::Use &use,
                     int *ignored, const XmlNamespaces &names)
{
    return XmlExcerpt::read(QByteArray::fromRawData(text.constData() + span.begin, span.end - span.begin), use,
                            ignored, names);
}

} // namespace

void WorkspaceFileText::keepAsUtf8(const QString &text, const QByteArray &utf8, const std::function<void()> &pause)
{
    QVector<int *> places;
    const auto add = [&places](QVector<Span> &spans) {
        for (Span &span : spans)
            places << &span.begin << &span.end;
    };
    add(m_frame);
    add(m_timers);
    for (Workplace &workplace : m_workplaces) {
        add(workplace.nodeControllers);
        add(workplace.sensorUnits);
        add(workplace.items);
        places << &workplace.whole.begin << &workplace.whole.end;
    }
    std::sort(places.begin(), places.end(), [](const int *a, const int *b) { return *a < *b; });
    int index = 0;
    int byte = 0;
    int placed = 0;
    for (int *place : qAsConst(places)) {
        if (pause && ++placed % PausePlaces == 0)
            pause();
        while (index < *place)
            byte += utf8Length(text, index);
        *place = byte;
    }
    m_text = utf8.isNull() ? text.toUtf8() : utf8;
}

// One read of a workspace file: where its elements stand is found through the
// reader in the decoded text, and written into the file text being loaded. The
// reader resolves every prefix: an element is taken by its namespace and local name
// together, and one of another program is left out, wherever it stands.
class WorkspaceFileText::Scan
{
public:
    Scan(QXmlStreamReader &reader, const QString &text, int maxSites, const std::function<void()> &pause,
         WorkspaceFileText &loaded)
        : m_reader(reader)
        , m_text(text)
        , m_maxSites(maxSites)
        , m_pause(pause)
        , m_loaded(loaded)
    {
    }

    bool readProject(QString *reason);

private:
    bool readWorkplaces(const XmlNamespaces &names, QString *reason);
    bool readWorkplaceChildren(Workplace &workplace, QString *reason);
    // A start tag holds no "<" of its own (an attribute value may not): its element
    // begins at the last one before the reader's place.
    int beginOfElement() const
    {
        return m_text.lastIndexOf(QLatin1Char('<'), int(m_reader.characterOffset()) - 1);
    }
    // Past the current element's end tag.
    Span skipFrom(int begin)
    {
        passChildren(false);
        return Span{begin, int(m_reader.characterOffset())};
    }
    // The same for an element of the station's that no reader takes, counted with
    // the station's elements it holds.
    void ignore()
    {
        passChildren(true);
        ++m_loaded.m_ignored;
    }
    // Past the end tag of the current element, noting every element of another
    // program inside it (with what it holds, as one).
    void passChildren(bool countStations)
    {
        for (int depth = 1; depth > 0 && !m_reader.atEnd();) {
            const QXmlStreamReader::TokenType token = m_reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                --depth;
            } else if (token == QXmlStreamReader::StartElement && !isStations()) {
                leaveOut();
            } else if (token == QXmlStreamReader::StartElement) {
                ++depth;
                m_loaded.m_ignored += countStations ? 1 : 0;
            }
        }
    }
    bool isStations() const { return m_reader.namespaceUri() == m_station; }
    // An element of another program, with everything it holds.
    void leaveOut()
    {
        ++m_loaded.m_foreign[m_reader.qualifiedName().toString()];
        m_reader.skipCurrentElement();
    }
    void pauseNowAndThen()
    {
        constexpr int PauseElements = 64;
        if (m_pause && ++m_elements % PauseElements == 0)
            m_pause();
    }

    QXmlStreamReader &m_reader;
    const QString &m_text;
    const int m_maxSites;
    const std::function<void()> &m_pause;
    WorkspaceFileText &m_loaded;
    QString m_station;
    int m_elements = 0; // read since the last pause
    int m_sites = 0;
};

bool WorkspaceFileText::Scan::readProject(QString *reason)
{
    if (!m_reader.readNextStartElement() || m_reader.name() != QLatin1String("Project")) {
        if (reason)
            *reason = tr("its root element is not \"Project\"");
        return false;
    }
    // The root is the station's: the namespace it is in, if any, is the one the file
    // declares for the station's names.
    m_station = m_reader.namespaceUri().toString();
    m_loaded.m_names = XmlNamespaces(m_station).within(m_reader.namespaceDeclarations());
    const QXmlStreamAttributes project = m_reader.attributes();
    m_loaded.m_version = project.hasAttribute(QLatin1String("Version"))
                             ? project.value(QLatin1String("Version")).toString()
                             : QStringLiteral("0.0.0");
    bool firstChild = true;
    bool workplacesRead = false;
    while (m_reader.readNextStartElement()) {
        pauseNowAndThen();
        if (!isStations()) {
            leaveOut();
            continue;
        }
        const int begin = beginOfElement();
        const QString name = m_reader.name().toString();
        if (firstChild && name == QLatin1String("ColorStatus"))
            m_loaded.m_alarmCaption = m_reader.attributes().value(QLatin1String("alarmCaption")).toString();
        firstChild = false;
        if (name == QLatin1String("Timer")) {
            m_loaded.m_timers << skipFrom(begin);
        } else if (name != QLatin1String("Workplaces")) {
            m_loaded.m_frame << skipFrom(begin);
        } else if (workplacesRead) {
            // Only the first list of workspaces is read.
            ignore();
        } else {
            workplacesRead = true;
            if (!readWorkplaces(m_loaded.m_names.within(m_reader.namespaceDeclarations()), reason))
                return false;
        }
    }
    if (m_reader.hasError()) {
        if (reason)
            *reason = QStringLiteral("is not well-formed XML: %1 (line %2, column %3)")
                          .arg(m_reader.errorString(), QString::number(m_reader.lineNumber()),
                               QString::number(m_reader.columnNumber()));
        return false;
    }
    return true;
}

// Every child of the station's is a workspace, whatever its name.
bool WorkspaceFileText::Scan::readWorkplaces(const XmlNamespaces &names, QString *reason)
{
    while (m_reader.readNextStartElement()) {
        if (!isStations()) {
            leaveOut();
            continue;
        }
        Workplace workplace;
        workplace.whole.begin = beginOfElement();
        workplace.names = names.within(m_reader.namespaceDeclarations());
        const QXmlStreamAttributes attributes = m_reader.attributes();
        workplace.name = attributes.value(QLatin1String("name")).toString();
        workplace.uuid = attributes.value(QLatin1String("uuid")).toString();
        if (!readWorkplaceChildren(workplace, reason))
            return false;
        workplace.whole.end = int(m_reader.characterOffset());
        m_loaded.m_workplaces << workplace;
    }
    return true;
}

bool WorkspaceFileText::Scan::readWorkplaceChildren(Workplace &workplace, QString *reason)
{
    while (m_reader.readNextStartElement()) {
        pauseNowAndThen();
        if (!isStations()) {
            leaveOut();
            continue;
        }
        const int elementBegin = beginOfElement();
        const QStringRef tag = m_reader.name();
        QVector<Span> *spans = nullptr;
        if (tag == QLatin1String("Item")) {
            spans = &workplace.items;
            // Each site brings its devices and a link, whatever its element holds.
            if (m_reader.attributes().value(QLatin1String("itemType")) == QLatin1String("TalvikOrn")
                && ++m_sites > m_maxSites) {
                if (reason)
                    *reason = tr("it holds more than %1 sites").arg(m_maxSites);
                return false;
            }
        } else if (tag == QLatin1String("TWNC")) {
            spans = &workplace.nodeControllers;
        } else if (tag == QLatin1String("TWSensors")) {
            spans = &workplace.sensorUnits;
        }
        if (spans)
            *spans << skipFrom(elementBegin);
        else
            ignore();
    }
    return true;
}

bool WorkspaceFileText::load(const QByteArray &xml, int maxSites, QString *reason, const std::function<void()> &pause)
{
    WorkspaceFileText loaded;
    QTextCodec *codec = codecOf(xml);
    const QString text = decoded(codec, xml, pause);
    // A file in UTF-8 (well-formed, so validly encoded) is read from its bytes, a
    // buffer at a time, and kept as it was read. Any other is read from its text,
    // whose encoding the reader must not take from the declaration again.
    const bool utf8 = codec->mibEnum() == Utf8Mib && !xml.startsWith("\xEF\xBB\xBF");
    QBuffer buffer;
    const std::unique_ptr<QXmlStreamReader> source =
        utf8 ? bufferedReader(buffer, xml) : std::make_unique<QXmlStreamReader>(text);
    if (!Scan(*source, text, maxSites, pause, loaded).readProject(reason))
        return false;
    loaded.keepAsUtf8(text, utf8 ? xml : QByteArray(), pause);
    *this = std::move(loaded);
    return true;
}

bool WorkspaceFileText::reload(const QDomDocument &converted, int maxSites, QString *reason)
{
    QMap<QString, int> foreign = std::move(m_foreign);
    const bool loaded = load(converted.toByteArray(), maxSites, reason);
    m_foreign = std::move(foreign);
    return loaded;
}

QDomDocument WorkspaceFileText::frame(const XmlExcerpt::Use &use, int *ignored) const
{
    QByteArray text = "<Project>";
    for (const Span &span : m_frame)
        text.append(m_text.constData() + span.begin, span.end - span.begin);
    return XmlExcerpt::read(text + "</Project>", use, ignored, m_names);
}

QString WorkspaceFileText::attribute(const Workplace &workplace, const Span &span, const QString &name)
{
    QXmlStreamReader reader(QByteArray::fromRawData(workplace.text.constData() + span.begin, span.end - span.begin));
    // The element's namespaces are declared outside it, in the file.
    reader.setNamespaceProcessing(false);
    reader.readNextStartElement();
    return reader.attributes().value(name).toString();
}

int WorkspaceFileText::itemCount() const
{
    int count = 0;
    for (const Workplace &workplace : m_workplaces)
        count += workplace.items.size();
    return count;
}

int WorkspaceFileText::unitCount() const
{
    int count = 0;
    for (const Workplace &workplace : m_workplaces)
        count += workplace.nodeControllers.size() + workplace.sensorUnits.size();
    return count;
}

QDomDocument WorkspaceFileText::element(const Span &span, const XmlExcerpt::Use &use, int *ignored) const
{
    return excerpt(m_text, span, use, ignored, m_names);
}

QDomDocument WorkspaceFileText::element(const Workplace &workplace, const Span &span, const XmlExcerpt::Use &use,
                                        int *ignored)
{
    return excerpt(workplace.text, span, use, ignored, workplace.names);
}

QByteArray WorkspaceFileText::elementText(const Workplace &workplace, const Span &span)
{
    return QByteArray::fromRawData(workplace.text.constData() + span.begin, span.end - span.begin);
}

void WorkspaceFileText::separateWorkplaces(const std::function<void()> &pause)
{
    if (m_separated)
        return;
    m_separated = true;
    for (Workplace &workplace : m_workplaces) {
        if (pause)
            pause();
        const int begin = workplace.whole.begin;
        workplace.text = m_text.mid(begin, workplace.whole.end - begin);
        for (QVector<Span> *spans : {&workplace.nodeControllers, &workplace.sensorUnits, &workplace.items}) {
            for (Span &span : *spans) {
                span.begin -= begin;
                span.end -= begin;
            }
        }
        workplace.whole = Span{0, workplace.text.size()};
    }
    QByteArray frame;
    for (QVector<Span> *spans : {&m_frame, &m_timers}) {
        for (Span &span : *spans) {
            const int begin = frame.size();
            frame += m_text.mid(span.begin, span.end - span.begin);
            span = Span{begin, frame.size()};
        }
    }
    m_text = frame;
}

void WorkspaceFileText::dropWorkplace(int index)
{
    Workplace &workplace = m_workplaces[index];
    workplace.text = QByteArray();
    workplace.nodeControllers.clear();
    workplace.sensorUnits.clear();
    workplace.items.clear();
}

QDomDocument WorkspaceFileText::whole() const
{
    QDomDocument document;
    document.setContent(QString::fromUtf8(m_text));
    return document;
}

int WorkspaceFileText::foreignCount() const
{
    int count = 0;
    for (const int each : m_foreign)
        count += each;
    return count;
}

QString WorkspaceFileText::foreignNote() const
{
    if (m_foreign.isEmpty())
        return QString();
    // The names that tell the operator which program wrote them; a file of thousands
    // of names is told by its first few.
    constexpr int MostNames = 8;
    QStringList names;
    for (auto it = m_foreign.cbegin(); it != m_foreign.cend() && names.size() < MostNames; ++it)
        names << QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value());
    if (m_foreign.size() > MostNames)
        names << tr("%n more name(s)", nullptr, m_foreign.size() - MostNames);
    return tr("%n element(s) of another program were left out and will not be saved: %1.", nullptr, foreignCount())
        .arg(names.join(QStringLiteral(", ")));
}
