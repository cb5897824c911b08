#include "gui/app/WorkspaceFileText.h"

#include "gui/app/WorkspaceFile.h"

#include <QTextCodec>
#include <QXmlStreamReader>

#include <utility>

namespace {

// As the XML parser decodes bytes: by the declared encoding, else by the byte-order
// mark, else as UTF-8.
QString decoded(const QByteArray &xml)
{
    QXmlStreamReader declaration(xml);
    declaration.readNext();
    QTextCodec *codec = nullptr;
    const QString encoding = declaration.documentEncoding().toString();
    if (!encoding.isEmpty())
        codec = QTextCodec::codecForName(encoding.toLatin1());
    if (!codec)
        codec = QTextCodec::codecForUtfText(xml, QTextCodec::codecForName("UTF-8"));
    return codec->toUnicode(xml);
}

} // namespace

bool WorkspaceFileText::load(const QByteArray &xml, QString *reason)
{
    WorkspaceFileText loaded;
    loaded.m_text = decoded(xml);
    const QString &text = loaded.m_text;
    QXmlStreamReader reader(text);
    // A start tag holds no "<" of its own (an attribute value may not): its element
    // begins at the last one before the reader's place.
    const auto beginOfElement = [&] { return text.lastIndexOf(QLatin1Char('<'), int(reader.characterOffset()) - 1); };
    // Past the current element's end tag.
    const auto skipFrom = [&](int begin) {
        reader.skipCurrentElement();
        return Span{begin, int(reader.characterOffset())};
    };

    if (!reader.readNextStartElement() || reader.name() != QLatin1String("Project")) {
        if (reason)
            *reason = WorkspaceFile::tr("its root element is not \"Project\"");
        return false;
    }
    const QXmlStreamAttributes project = reader.attributes();
    loaded.m_version = project.hasAttribute(QLatin1String("Version"))
                           ? project.value(QLatin1String("Version")).toString()
                           : QStringLiteral("0.0.0");
    bool firstChild = true;
    bool workplacesRead = false;
    int sites = 0;
    while (reader.readNextStartElement()) {
        const int begin = beginOfElement();
        const QString name = reader.name().toString();
        if (firstChild && name == QLatin1String("ColorStatus"))
            loaded.m_alarmCaption = reader.attributes().value(QLatin1String("alarmCaption")).toString();
        firstChild = false;
        if (name == QLatin1String("Timer")) {
            loaded.m_timers << skipFrom(begin);
        } else if (name != QLatin1String("Workplaces")) {
            loaded.m_frame << skipFrom(begin);
        } else if (workplacesRead) {
            // Only the first list of workspaces is read.
            reader.skipCurrentElement();
        } else {
            workplacesRead = true;
            while (reader.readNextStartElement()) {
                Workplace workplace;
                const QXmlStreamAttributes attributes = reader.attributes();
                workplace.name = attributes.value(QLatin1String("name")).toString();
                workplace.uuid = attributes.value(QLatin1String("uuid")).toString();
                while (reader.readNextStartElement()) {
                    const int elementBegin = beginOfElement();
                    const QStringRef tag = reader.name();
                    QVector<Span> *spans = nullptr;
                    if (tag == QLatin1String("Item")) {
                        spans = &workplace.items;
                        // Each site brings its devices and a link, whatever its element holds.
                        if (reader.attributes().value(QLatin1String("itemType")) == QLatin1String("TalvikOrn")
                            && ++sites > WorkspaceFile::MaxUnits) {
                            if (reason)
                                *reason = WorkspaceFile::tr("it holds more than %1 sites").arg(WorkspaceFile::MaxUnits);
                            return false;
                        }
                    } else if (tag == QLatin1String("TWNC")) {
                        spans = &workplace.nodeControllers;
                    } else if (tag == QLatin1String("TWSensors")) {
                        spans = &workplace.sensorUnits;
                    }
                    const Span span = skipFrom(elementBegin);
                    if (spans)
                        *spans << span;
                }
                loaded.m_workplaces << workplace;
            }
        }
    }
    if (reader.hasError()) {
        if (reason)
            *reason = QStringLiteral("is not well-formed XML: %1 (line %2, column %3)")
                          .arg(reader.errorString())
                          .arg(reader.lineNumber())
                          .arg(reader.columnNumber());
        return false;
    }
    *this = std::move(loaded);
    return true;
}

QDomDocument WorkspaceFileText::frame() const
{
    QDomDocument document;
    QDomElement project = document.createElement(QStringLiteral("Project"));
    document.appendChild(project);
    for (const Span &span : m_frame)
        project.appendChild(document.importNode(element(span).documentElement(), true));
    return document;
}

int WorkspaceFileText::itemCount() const
{
    int count = 0;
    for (const Workplace &workplace : m_workplaces)
        count += workplace.items.size();
    return count;
}

QDomDocument WorkspaceFileText::element(const Span &span) const
{
    QDomDocument document;
    document.setContent(m_text.mid(span.begin, span.end - span.begin));
    return document;
}

QDomDocument WorkspaceFileText::whole() const
{
    QDomDocument document;
    document.setContent(m_text);
    return document;
}
