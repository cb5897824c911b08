/*
 * Turns page templates into sheets of filled and placed bands, one sheet for each nextSheet call.
 * The place reached is kept in m_at: nextSheet puts down the headers, runs layOutStage until a
 * band does not fit or the template is done, and adds the footer. A band's texts are resolved and
 * then fitted in fill, which settles its height before place tests it against the room left. Only
 * m_at, the band held back in m_pending and the parsed texts carry over to the next sheet; the
 * vertical position and the band counters start afresh.
 */
#include "gui/platform/report/ReportLayout.h"

#include "gui/platform/report/RptBandObject.h"
#include "gui/platform/report/RptFieldObject.h"
#include "gui/platform/report/RptPageObject.h"

#include <QPaintDevice>
#include <QVariant>

#include <algorithm>

namespace {

const QString pageNumberVariable = QStringLiteral("{page}");
const QString pageCountVariable = QStringLiteral("{pages}");

} // namespace

// A private-use character: no text of the station holds it.
const QChar ReportLayout::pageCountMark = QChar(0xE000);

ReportLayout::ReportLayout(ReportAnswers &answers, QPaintDevice &device, const QList<RptPageObject *> &pages)
    : m_answers(answers)
    , m_device(device)
    , m_pages(pages)
{
}

void ReportLayout::seek(const Position &position)
{
    // The band held back belongs to the old position. Without it the next sheet asks for all its
    // values anew, the first record's included, so it comes out the same only if the program
    // answers the same.
    m_at = position;
    m_pending = LaidBand();
    m_pendingRecord = -1;
}

LaidSheet ReportLayout::nextSheet()
{
    const RptPageObject &page = *m_pages.at(m_at.page);
    const RptBandObject *data = page.band(RptBandObject::MasterData);
    // The count becomes part of the position, so a sheet laid out again from the middle of a
    // template does not ask for it. A negative answer counts as no records.
    if (m_at.records < 0)
        m_at.records = data ? std::max(0, m_answers.recordCount(m_at.page)) : 0;
    const RptBandObject *footer = page.band(RptBandObject::PageFooter);
    m_bottom = page.height() - (footer ? footer->height : 0);

    LaidSheet sheet;
    sheet.page = &page;
    m_pageNumber = m_at.sheet + 1;
    m_y = 0;
    m_bandsAfterHeaders = 0;
    m_bodyBands = 0;
    // The title and the page header are asked for the record the sheet goes on with.
    const int nextRecord = m_at.stage == Records ? m_at.record : m_at.stage > Records ? lastRecord() : 0;
    if (m_at.stage == Title) {
        if (const RptBandObject *title = page.band(RptBandObject::ReportTitle))
            placeAlways(sheet, *title, nextRecord);
        m_at.stage = MasterHeader;
    }
    if (const RptBandObject *header = page.band(RptBandObject::PageHeader))
        placeAlways(sheet, *header, nextRecord);
    // Title and page header stop counting here, so the first band below them fits whatever its
    // height.
    m_bandsAfterHeaders = 0;
    // headerRepeats is set only once a master header was placed, so the band exists here.
    if (m_at.headerRepeats && m_at.stage == Records)
        placeAlways(sheet, *page.band(RptBandObject::MasterHeader), m_at.record);

    // A true result has moved the record or the stage on, and false means the sheet is full, so
    // the loop ends.
    while (m_at.stage != PageDone && layOutStage(page, sheet)) {
    }
    // Filled last and set by its template height, the same height that m_bottom kept free for it.
    if (footer) {
        LaidBand laid = fill(*footer, lastRecord(), m_at.page);
        laid.top = page.height() - footer->height;
        sheet.bands.append(std::move(laid));
    }
    ++m_at.sheet;
    // The sheet number carries over, so page numbers run on from one template to the next, while
    // the record count goes back to -1 to be asked for the new template.
    if (m_at.stage == PageDone) {
        // Each page template starts a sheet of its own.
        m_at = Position{m_at.page + 1, Title, 0, -1, m_at.sheet, false};
    }
    return sheet;
}

bool ReportLayout::layOutStage(const RptPageObject &page, LaidSheet &sheet)
{
    const RptBandObject *data = page.band(RptBandObject::MasterData);
    switch (m_at.stage) {
    // Without records the master header and the master footer are both left out; the summary is
    // placed all the same.
    case MasterHeader:
        if (const RptBandObject *header = page.band(RptBandObject::MasterHeader); header && m_at.records > 0) {
            // A header alone at the foot of a sheet heads nothing: it moves on with
            // the first record (measured at its least height: asking its values
            // here would ask them twice).
            if (m_bandsAfterHeaders > 0 && m_y + header->height + data->height > m_bottom)
                return false;
            if (!place(sheet, *header, 0))
                return false;
            // Further sheets that start with a record now open with this header. It is cleared
            // when the records run out, so a sheet holding just the master footer or summary goes
            // without.
            m_at.headerRepeats = true;
        }
        m_at.stage = Records;
        m_at.record = 0;
        return true;
    case Records:
        if (m_at.record < m_at.records) {
            if (!place(sheet, *data, m_at.record))
                return false;
            // Counted on only once placed: a record that did not fit keeps its number and is taken
            // from m_pending on the next sheet.
            ++m_at.record;
            return true;
        }
        m_at.headerRepeats = false;
        m_at.stage = MasterFooter;
        return true;
    case MasterFooter:
        if (const RptBandObject *band = page.band(RptBandObject::MasterFooter); band && m_at.records > 0) {
            if (!place(sheet, *band, lastRecord()))
                return false;
        }
        m_at.stage = Summary;
        return true;
    default:
        if (const RptBandObject *band = page.band(RptBandObject::ReportSummary)) {
            if (!place(sheet, *band, lastRecord()))
                return false;
        }
        m_at.stage = PageDone;
        return true;
    }
}

// Skips the test for room and leaves m_bodyBands alone, so a sheet that holds nothing but headers
// still accepts its first record.
void ReportLayout::placeAlways(LaidSheet &sheet, const RptBandObject &band, int recNo)
{
    LaidBand laid = fill(band, recNo, m_at.page);
    laid.top = m_y;
    m_y += laid.height;
    sheet.bands.append(std::move(laid));
    ++m_bandsAfterHeaders;
}

bool ReportLayout::place(LaidSheet &sheet, const RptBandObject &band, int recNo)
{
    // The band that did not fit on the last sheet was asked its values already.
    LaidBand laid = m_pending.band == &band && m_pendingRecord == recNo ? std::exchange(m_pending, LaidBand())
                                                                        : fill(band, recNo, m_at.page);
    // A held band that was not the one asked for stays in m_pending, but at -1 it can no longer
    // match, as the record numbers passed here start at 0.
    m_pendingRecord = -1;
    if (!fits(laid)) {
        m_pending = std::move(laid);
        m_pendingRecord = recNo;
        return false;
    }
    laid.top = m_y;
    m_y += laid.height;
    sheet.bands.append(std::move(laid));
    ++m_bandsAfterHeaders;
    ++m_bodyBands;
    return true;
}

// With m_bottom at 1000, a row 1500 high is refused at 200 below other body bands, then accepted
// on the next sheet, where m_bodyBands is 0. The row after it is refused there, as m_y is already
// past m_bottom.
bool ReportLayout::fits(const LaidBand &laid) const
{
    // A band taller than a whole sheet goes on a fresh sheet and is cut there,
    // rather than starting sheets without end.
    // The first band after the headers is placed whatever its height: a sheet
    // always takes the band it was started for.
    return m_bandsAfterHeaders == 0 || m_bodyBands == 0 || m_y + laid.height <= m_bottom;
}

LaidBand ReportLayout::fill(const RptBandObject &band, int recNo, int reportPage)
{
    LaidBand laid;
    laid.band = &band;
    laid.height = band.height;
    const QVector<Segments> &segments = segmentsOf(band);
    const QList<RptFieldObject *> &fields = band.fieldList();
    // Texts, fits and images share the field's index in the band. A field that is no text leaves
    // an empty string, which fitTexts passes over.
    laid.texts.resize(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        RptFieldObject *field = fields.at(i);
        switch (field->fieldType) {
        case RptFieldObject::Text:
            laid.texts[i] = resolve(segments.at(i), recNo, reportPage);
            break;
        case RptFieldObject::Image: {
            // Sized at the first image field, so in a band without one the list stays empty and
            // must not be indexed.
            if (laid.images.isEmpty())
                laid.images.resize(fields.size());
            QImage image = field->image;
            m_answers.fieldImage(recNo, field->name, image, reportPage);
            laid.images[i] = image;
            break;
        }
        case RptFieldObject::Diagram:
            m_answers.fieldChart(*field);
            break;
        }
    }
    fitTexts(laid);
    return laid;
}

QString ReportLayout::resolve(const Segments &segments, int recNo, int reportPage)
{
    QString text;
    for (const Segment &segment : segments) {
        if (!segment.isField) {
            QString literal = segment.text;
            // Only literals are searched, so a variable inside a program's answer stays as it is.
            // The closing brace keeps {page} from matching within {pages}.
            literal.replace(pageNumberVariable, QString::number(m_pageNumber));
            literal.replace(pageCountVariable, QString(pageCountMark));
            text += literal;
            continue;
        }
        // An unanswered field keeps what the template says.
        QVariant value = QString(QLatin1Char('[') + segment.text + QLatin1Char(']'));
        m_answers.fieldValue(recNo, segment.text, value, reportPage);
        text += value.toString();
    }
    return text;
}

// A field 10 below the band's top whose text needs 60 makes a band of 40 grow to 70; a band never
// shrinks below its template height.
void ReportLayout::fitTexts(LaidBand &laid) const
{
    const QList<RptFieldObject *> &fields = laid.band->fieldList();
    laid.fits.resize(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        const RptFieldObject *field = fields.at(i);
        if (field->fieldType != RptFieldObject::Text || laid.texts.at(i).isEmpty())
            continue;
        laid.fits[i] = ReportText::fit(*field, laid.texts.at(i), m_device);
        // A turned text is set into its field as it stands.
        if (field->rotate == RptFieldObject::NoRotation)
            laid.height = std::max(laid.height, field->rect.top() + laid.fits.at(i).height);
    }
}

// Parsed once per band and layout, keyed by the band's address: a template text changed after its
// first use is not seen by this layout.
const QVector<ReportLayout::Segments> &ReportLayout::segmentsOf(const RptBandObject &band)
{
    auto found = m_segments.constFind(&band);
    if (found == m_segments.constEnd()) {
        QVector<Segments> segments;
        for (const RptFieldObject *field : band.fieldList())
            segments.append(parse(field->value));
        found = m_segments.insert(&band, segments);
    }
    return *found;
}

// "No. [a] of [b" gives the literal "No. ", the field "a" and the literal " of [b". A name runs to
// the first closing bracket, so "[a[b]" asks for "a[b".
ReportLayout::Segments ReportLayout::parse(const QString &value)
{
    // "[name]" asks the program; anything else is literal, an unmatched bracket too.
    Segments segments;
    int from = 0;
    while (from < value.size()) {
        const int open = value.indexOf(QLatin1Char('['), from);
        const int close = open < 0 ? -1 : value.indexOf(QLatin1Char(']'), open + 1);
        if (open < 0 || close < 0) {
            segments.append({value.mid(from), false});
            break;
        }
        if (open > from)
            segments.append({value.mid(from, open - from), false});
        segments.append({value.mid(open + 1, close - open - 1), true});
        from = close + 1;
    }
    return segments;
}
