/*
 * Turns an XML template into page objects in one forward pass over a stream. read() first has the
 * bytes checked against the limits, then control descends through readReport(), readPage(),
 * readBand() and readField(); each, on success, leaves the reader on its element's end tag, so
 * that the loop above finds the next sibling. A page, band or field joins its parent only once
 * everything inside it has been read. A refusal is worded into m_error by fail() and travels up as
 * false to read(), which adds the file name and drops the pages. The caller fetches the result
 * with takePages() after a successful read().
 */
#include "gui/platform/report/ReportTemplateReader.h"

#include "base/files/XmlGate.h"
#include "base/model/PictureReader.h"
#include "gui/platform/report/RptBandObject.h"
#include "gui/platform/report/RptFieldObject.h"
#include "gui/platform/report/RptPageObject.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QXmlStreamReader>
#include <QtMath>

namespace {

// Names match exactly, case included. Look a name up with contains() before value(): for an
// unknown name value() gives the zero enumerator, here ReportTitle, and not an error.
const QHash<QString, RptBandObject::BandType> bandTypes = {
    {QStringLiteral("ReportTitle"), RptBandObject::ReportTitle},
    {QStringLiteral("PageHeader"), RptBandObject::PageHeader},
    {QStringLiteral("MasterHeader"), RptBandObject::MasterHeader},
    {QStringLiteral("MasterData"), RptBandObject::MasterData},
    {QStringLiteral("MasterFooter"), RptBandObject::MasterFooter},
    {QStringLiteral("ReportSummary"), RptBandObject::ReportSummary},
    {QStringLiteral("PageFooter"), RptBandObject::PageFooter},
};

const QHash<QString, RptFieldObject::FieldType> fieldTypes = {
    {QStringLiteral("Text"), RptFieldObject::Text},
    {QStringLiteral("Image"), RptFieldObject::Image},
    {QStringLiteral("Diagram"), RptFieldObject::Diagram},
};

const QHash<QString, QPageSize::PageSizeId> paperSizes = {
    {QStringLiteral("A3"), QPageSize::A3},         {QStringLiteral("A4"), QPageSize::A4},
    {QStringLiteral("A5"), QPageSize::A5},         {QStringLiteral("Letter"), QPageSize::Letter},
    {QStringLiteral("Legal"), QPageSize::Legal},
};

const QHash<QString, Qt::Alignment> horizontalAlignments = {
    {QStringLiteral("left"), Qt::AlignLeft},
    {QStringLiteral("center"), Qt::AlignHCenter},
    {QStringLiteral("right"), Qt::AlignRight},
};

const QHash<QString, Qt::Alignment> verticalAlignments = {
    {QStringLiteral("top"), Qt::AlignTop},
    {QStringLiteral("center"), Qt::AlignVCenter},
    {QStringLiteral("bottom"), Qt::AlignBottom},
};

} // namespace

// One start tag as the reader stands on it: kept apart from the reader, which
// moves on to the element's content.
struct ReportTemplateReader::Element
{
    // Everything is copied, since the reader's own strings last only until it moves on. The
    // position is the one the reader has reached with the start tag, and fail() reports it.
    explicit Element(const QXmlStreamReader &xml)
        : name(xml.qualifiedName().toString())
        , attributes(xml.attributes())
        , line(xml.lineNumber())
        , column(xml.columnNumber())
    {
    }

    bool has(const QString &attribute) const { return attributes.hasAttribute(attribute); }
    // The fallback stands in for a missing attribute only. An empty one stays empty, so size="" is
    // refused as an unknown paper size and does not become A4.
    QString attribute(const QString &attribute, const QString &fallback = QString()) const
    {
        return has(attribute) ? attributes.value(attribute).toString() : fallback;
    }
    // Whatever is not exactly "true" or "1" counts as false, a missing attribute and "True"
    // included; a flag never makes the template fail.
    bool flag(const QString &attribute) const
    {
        const QStringRef text = attributes.value(attribute);
        return text == QLatin1String("true") || text == QLatin1String("1");
    }

    QString name;
    QXmlStreamAttributes attributes;
    qint64 line;
    qint64 column;
};

// Starts afresh on each call, so pages of an earlier read that were not taken are lost. Only the
// shared fonts in m_fonts are kept from one read to the next.
bool ReportTemplateReader::read(const QString &fileName)
{
    m_pages.clear();
    m_error.clear();
    m_picturePixels = 0;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return false;
    }
    QByteArray bytes;
    QString refusal;
    const XmlGate::ElementLimits limits = {{QStringLiteral("Page"), MaxPages},
                                           {QStringLiteral("Band"), MaxBands},
                                           {QStringLiteral("Field"), MaxFields}};
    // The limits are checked only on bytes that readWithin() accepted. Both steps report through
    // the same string, and text in it ends the read before an object is built.
    if (XmlGate::readWithin(file, bytes, &refusal))
        refusal = XmlGate::refusal(bytes, limits);
    if (!refusal.isEmpty()) {
        m_error = QStringLiteral("%1: the template %2").arg(fileName, refusal);
        return false;
    }
    // The pages are built straight from the stream: a document tree of the template
    // would cost some forty times the file (a node, a map and strings for every
    // attribute), far more than the pages it becomes. Read through a device, the
    // text is decoded a piece at a time rather than whole.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&buffer);
    // Names are then compared as written, prefix included: an element "x:Page" is not a "Page" and
    // is skipped.
    xml.setNamespaceProcessing(false);
    xml.readNextStartElement();
    if (xml.qualifiedName() != QLatin1String("Report")) {
        m_error = QStringLiteral("%1: the root element is not Report").arg(fileName);
        return false;
    }
    if (!readReport(xml)) {
        // Completes the position fail() began: "12:30: Band ..." becomes "site.xml:12:30: Band
        // ...".
        m_error.prepend(fileName + QLatin1Char(':'));
        // Pages finished before the faulty one go too, so a failed read never hands over part of a
        // report.
        m_pages.clear();
        return false;
    }
    return true;
}

// The move leaves the reader without pages: a second call returns none until read() has succeeded
// again.
ReportTemplateReader::Pages ReportTemplateReader::takePages()
{
    return std::move(m_pages);
}

// Expects the reader on the root's start tag. readNextStartElement() returns false at the end tag
// of the element being read, so the loop sees direct children only, provided each child is
// consumed to its own end tag, by readPage() or by skipCurrentElement(). Elements with other names
// are passed over without an error. The loops in readPage() and readBand() rest on the same rule.
bool ReportTemplateReader::readReport(QXmlStreamReader &xml)
{
    // Set before the pages, as readFieldFont() uses it for every field; without the attribute it
    // becomes empty, which also clears the family of an earlier read.
    m_fontFamily = xml.attributes().value(QStringLiteral("fontFamily")).toString();
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() != QLatin1String("Page"))
            xml.skipCurrentElement();
        else if (!readPage(xml))
            return false;
    }
    return true;
}

bool ReportTemplateReader::readPage(QXmlStreamReader &xml)
{
    // Taken before the loop below moves the reader, so that an error about the page still names
    // its own tag and position.
    const Element element(xml);
    auto page = std::make_unique<RptPageObject>();
    const QString size = element.attribute(QStringLiteral("size"), QStringLiteral("A4"));
    if (!paperSizes.contains(size))
        return fail(element, QStringLiteral("unknown paper size \"%1\"").arg(size));
    page->pageSize = QPageSize(paperSizes.value(size));
    const QString orientation = element.attribute(QStringLiteral("orientation"), QStringLiteral("Portrait"));
    if (orientation != QLatin1String("Portrait") && orientation != QLatin1String("Landscape"))
        return fail(element, QStringLiteral("unknown orientation \"%1\"").arg(orientation));
    page->orientation = orientation == QLatin1String("Landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Each margin falls back to the one the new page object already has, so a template may set
    // just some of them.
    QMarginsF margins = page->margins;
    qreal value = 0;
    if (!number(element, QStringLiteral("marginLeft"), margins.left(), value))
        return false;
    margins.setLeft(value);
    if (!number(element, QStringLiteral("marginTop"), margins.top(), value))
        return false;
    margins.setTop(value);
    if (!number(element, QStringLiteral("marginRight"), margins.right(), value))
        return false;
    margins.setRight(value);
    if (!number(element, QStringLiteral("marginBottom"), margins.bottom(), value))
        return false;
    margins.setBottom(value);
    page->margins = margins;
    // Checked only when paper, orientation and margins are all set, and before the bands, whose
    // heights readBand() compares with page.height().
    if (page->width() <= 0 || page->height() <= 0)
        return fail(element, QStringLiteral("the margins leave no room on the page"));

    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() != QLatin1String("Band"))
            xml.skipCurrentElement();
        else if (!readBand(xml, *page))
            return false;
    }
    m_pages.push_back(std::move(page));
    return true;
}

bool ReportTemplateReader::readBand(QXmlStreamReader &xml, RptPageObject &page)
{
    const Element element(xml);
    const QString type = element.attribute(QStringLiteral("type"));
    // The type has no default: a band without one yields an empty string, which is refused here.
    if (!bandTypes.contains(type))
        return fail(element, QStringLiteral("unknown band type \"%1\"").arg(type));
    qreal height = 0;
    // The fallback of -1 makes a missing height fail the range check below, so the attribute is
    // required.
    if (!number(element, QStringLiteral("height"), -1, height))
        return false;
    if (height <= 0 || height > page.height())
        return fail(element, QStringLiteral("a band needs a height between 1 and %1").arg(page.height()));
    auto band = std::make_unique<RptBandObject>(bandTypes.value(type), int(height));
    band->name = element.attribute(QStringLiteral("name"), type);
    while (xml.readNextStartElement()) {
        if (xml.qualifiedName() != QLatin1String("Field"))
            xml.skipCurrentElement();
        else if (!readField(xml, *band))
            return false;
    }
    // Until this point the unique_ptr owns the band, so a field that fails frees it together with
    // the fields it already holds.
    page.addBand(band.release());
    return true;
}

bool ReportTemplateReader::readField(QXmlStreamReader &xml, RptBandObject &band)
{
    const Element element(xml);
    auto field = std::make_unique<RptFieldObject>();
    field->name = element.attribute(QStringLiteral("name"));
    const QString type = element.attribute(QStringLiteral("type"), QStringLiteral("Text"));
    if (!fieldTypes.contains(type))
        return fail(element, QStringLiteral("unknown field type \"%1\"").arg(type));
    field->fieldType = fieldTypes.value(type);
    // The order matters at the end: readFieldContent() moves the reader past the element's
    // content, so it comes last. The chain stops at the first failure, which keeps that failure's
    // message in m_error.
    if (!readFieldPlace(element, band, *field) || !readFieldFont(element, *field)
        || !readFieldAlignment(element, *field) || !readFieldBorder(element, *field)
        || !readFieldFlow(element, *field) || !readFieldContent(xml, element, *field))
        return false;
    band.addField(field.release());
    return true;
}

bool ReportTemplateReader::readFieldPlace(const Element &element, const RptBandObject &band, RptFieldObject &field)
{
    // A missing x or y means 0, and a missing height takes the band's: in a band 14 high the field
    // is 14 high. Width has no default, as -1 is refused below. The place is not compared with the
    // band's or the page's bounds, so a field may reach beyond them.
    qreal x = 0, y = 0, width = 0, height = 0;
    if (!number(element, QStringLiteral("x"), 0, x) || !number(element, QStringLiteral("y"), 0, y)
        || !number(element, QStringLiteral("width"), -1, width)
        || !number(element, QStringLiteral("height"), band.height, height))
        return false;
    if (width <= 0 || height <= 0)
        return fail(element, QStringLiteral("a field needs a positive width and height"));
    // The conversion cuts toward zero: 14.9 becomes 14 and -3.7 becomes -3. number() has already
    // kept the values within the range of int.
    field.rect = QRect(int(x), int(y), int(width), int(height));
    field.value = element.attribute(QStringLiteral("value"));
    return true;
}

bool ReportTemplateReader::readFieldFont(const Element &element, RptFieldObject &field)
{
    // The family is chosen in rising order of precedence: the field object's default, the
    // report's, the field's own.
    if (!m_fontFamily.isEmpty())
        field.font.setFamily(m_fontFamily);
    if (element.has(QStringLiteral("fontFamily")))
        field.font.setFamily(element.attribute(QStringLiteral("fontFamily")));
    qreal fontSize = 0;
    // Without the attribute the size stays at what the RptFieldObject constructor set, 8 points.
    if (!number(element, QStringLiteral("fontSize"), field.font.pointSizeF(), fontSize))
        return false;
    if (fontSize <= 0 || fontSize > MaxFontSize)
        return fail(element, QStringLiteral("a font size must be positive and at most %1").arg(MaxFontSize));
    field.font.setPointSizeF(fontSize);
    field.font.setBold(element.flag(QStringLiteral("bold")));
    field.font.setItalic(element.flag(QStringLiteral("italic")));
    // Looked up only when family, size, bold and italic are all set, because the whole font is the
    // key. A change to field.font after this would detach it from the shared copy.
    const auto known = m_fonts.constFind(field.font);
    if (known != m_fonts.cend())
        field.font = *known;
    else
        m_fonts.insert(field.font);
    if (element.has(QStringLiteral("color")))
        field.fontColor = QColor(element.attribute(QStringLiteral("color")));
    if (element.has(QStringLiteral("background")))
        field.backgroundColor = QColor(element.attribute(QStringLiteral("background")));
    return true;
}

bool ReportTemplateReader::readFieldAlignment(const Element &element, RptFieldObject &field)
{
    const QString align = element.attribute(QStringLiteral("align"), QStringLiteral("left"));
    const QString valign = element.attribute(QStringLiteral("valign"), QStringLiteral("center"));
    // "center" stands in both tables with a different flag in each, so each attribute is checked
    // against its own table.
    if (!horizontalAlignments.contains(align) || !verticalAlignments.contains(valign))
        return fail(element, QStringLiteral("unknown alignment \"%1\", \"%2\"").arg(align, valign));
    // One horizontal and one vertical flag together, for example AlignRight | AlignTop for
    // align="right" valign="top".
    field.alignment = horizontalAlignments.value(align) | verticalAlignments.value(valign);
    return true;
}

bool ReportTemplateReader::readFieldBorder(const Element &element, RptFieldObject &field)
{
    const QColor borderColor(element.attribute(QStringLiteral("borderColor"), QStringLiteral("#000000")));
    // Without a border attribute the list is empty and no side is set. Blanks around a name are
    // allowed, as in "top, bottom". An empty part is dropped, but one holding only blanks is not:
    // "top, ,left" is refused for a side with an empty name.
    const QStringList sides = element.attribute(QStringLiteral("border")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &side : sides) {
        const QString name = side.trimmed();
        const bool all = name == QLatin1String("all");
        if (all || name == QLatin1String("top"))
            field.borderTop = borderColor;
        if (all || name == QLatin1String("bottom"))
            field.borderBottom = borderColor;
        if (all || name == QLatin1String("left"))
            field.borderLeft = borderColor;
        if (all || name == QLatin1String("right"))
            field.borderRight = borderColor;
        if (!all && name != QLatin1String("top") && name != QLatin1String("bottom") && name != QLatin1String("left")
            && name != QLatin1String("right"))
            return fail(element, QStringLiteral("unknown border side \"%1\"").arg(name));
    }
    // The field's width is both fallback and result. That works because the fallback is passed by
    // value, so a missing attribute writes the same width back.
    return number(element, QStringLiteral("borderWidth"), field.borderWidth, field.borderWidth);
}

// How the field's text runs: wrapped, growing the field, turned.
bool ReportTemplateReader::readFieldFlow(const Element &element, RptFieldObject &field)
{
    field.textWrap = element.flag(QStringLiteral("wrap"));
    field.autoHeight = element.flag(QStringLiteral("autoHeight"));
    qreal rotation = 0;
    if (!number(element, QStringLiteral("rotate"), 0, rotation))
        return false;
    // The range is tested before the fraction is cut off: 2.5 passes and becomes 2, while 3.2 and
    // -0.5 are refused.
    if (rotation < 0 || rotation > 3)
        return fail(element, QStringLiteral("rotate takes 0 to 3 quarter turns"));
    field.rotate = int(rotation);
    return true;
}

// An image field's picture, the element's text; any other field's element is passed.
bool ReportTemplateReader::readFieldContent(QXmlStreamReader &xml, const Element &element, RptFieldObject &field)
{
    if (field.fieldType != RptFieldObject::Image) {
        // Needed even for an empty field: it takes the reader to the end tag, from where
        // readBand() goes on to the next field.
        xml.skipCurrentElement();
        return true;
    }
    // Also stops on the end tag, as skipCurrentElement() does above. Text inside child elements is
    // joined in, where the default behaviour would raise an error.
    const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    // fromBase64() skips characters outside its alphabet, so the text may be broken over lines. If
    // nothing comes out, the field simply has no picture, and the template is still accepted.
    const QByteArray picture = QByteArray::fromBase64(text.trimmed().toLatin1());
    if (picture.isEmpty())
        return true;
    // The size a picture's header claims is counted before any pixel is decoded.
    QBuffer header;
    // The data has to be set before the buffer is opened; an open QBuffer ignores setData().
    header.setData(picture);
    header.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&header, "PNG").size();
    // Adds to the sum over all fields since read() began, a repeated picture counting each time.
    // The cast comes before the product, as 50000 by 50000 would overflow an int. A picture of
    // 2480 by 3508 makes 8699840 and passes; a further one of 600 by 600 brings the sum to
    // 9059840, above the limit.
    if (size.isValid())
        m_picturePixels += qint64(size.width()) * size.height();
    if (m_picturePixels > MaxPicturePixels)
        return fail(element, QStringLiteral("the pictures of the template hold more than %1 megapixels together")
                                 .arg(MaxPicturePixels / 1000000));
    QString problem;
    // The text in problem decides, not the image returned; it becomes the end of the error
    // message.
    field.image = PictureReader::read(picture, "PNG", &problem);
    if (!problem.isEmpty())
        return fail(element, QStringLiteral("the picture (Base64 PNG) %1").arg(problem));
    return true;
}

// Reads an attribute into value, or the fallback if it is missing. The fallback is not checked,
// which lets callers pass -1 to mark a required attribute. On failure value may already hold the
// rejected number, so callers must return at once and not use it.
bool ReportTemplateReader::number(const Element &element, const QString &attribute, qreal fallback,
                                  qreal &value)
{
    if (!element.has(attribute)) {
        value = fallback;
        return true;
    }
    bool ok = false;
    value = element.attribute(attribute).toDouble(&ok);
    if (!ok || !qIsFinite(value))
        return fail(element, QStringLiteral("%1 \"%2\" is not a number").arg(attribute, element.attribute(attribute)));
    // The bound itself is allowed: 100000 passes, 100000.5 does not.
    if (qAbs(value) > MaxLength)
        return fail(element, QStringLiteral("%1 \"%2\" is outside -%3 to %3")
                                 .arg(attribute, element.attribute(attribute), QString::number(MaxLength)));
    return true;
}

// Always returns false, so that a caller can record the reason and leave in one statement. The
// message follows the element's name, as in "12:30: Field unknown field type "Box"".
bool ReportTemplateReader::fail(const Element &element, const QString &message)
{
    m_error = QStringLiteral("%1:%2: %3 %4")
                  .arg(QString::number(element.line), QString::number(element.column), element.name, message);
    return false;
}
