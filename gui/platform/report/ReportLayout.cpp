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

ReportLayout::ReportLayout(ReportAnswers &answers, QPaintDevice &device)
    : m_answers(answers)
    , m_device(device)
{
}

void ReportLayout::addPage(RptPageObject &page, int reportPage)
{
    const int firstSheet = m_sheets.size();
    const RptBandObject *data = page.band(RptBandObject::MasterData);
    const int records = data ? std::max(0, m_answers.recordCount(reportPage)) : 0;

    const RptBandObject *footer = page.band(RptBandObject::PageFooter);
    m_bottom = page.height() - (footer ? footer->height : 0);
    m_repeatedHeader = nullptr;
    startSheet(page, reportPage, 0, true);

    if (records > 0) {
        if (const RptBandObject *header = page.band(RptBandObject::MasterHeader)) {
            // A header alone at the foot of a sheet heads nothing: it moves on with
            // the first record (measured at its least height: asking its values
            // here would ask them twice).
            if (m_bandsAfterHeaders > 0 && m_y + header->height + data->height > m_bottom)
                startSheet(page, reportPage, 0, false);
            place(*header, 0, reportPage);
            m_repeatedHeader = header;
        }
        for (int record = 0; record < records; ++record)
            place(*data, record, reportPage);
        m_repeatedHeader = nullptr;
    }
    const int lastRecord = std::max(0, records - 1);
    if (const RptBandObject *band = page.band(RptBandObject::MasterFooter); band && records > 0)
        place(*band, lastRecord, reportPage);
    if (const RptBandObject *band = page.band(RptBandObject::ReportSummary))
        place(*band, lastRecord, reportPage);
    addFooters(page, firstSheet, reportPage, lastRecord);
}

void ReportLayout::startSheet(const RptPageObject &page, int reportPage, int nextRecord, bool withTitle)
{
    LaidSheet sheet;
    sheet.page = &page;
    m_sheets.append(sheet);
    m_pageNumber = m_sheets.size();
    m_y = 0;
    m_bandsAfterHeaders = 0;
    if (withTitle) {
        if (const RptBandObject *title = page.band(RptBandObject::ReportTitle))
            place(*title, nextRecord, reportPage);
    }
    if (const RptBandObject *header = page.band(RptBandObject::PageHeader))
        place(*header, nextRecord, reportPage);
    m_bandsAfterHeaders = 0;
}

void ReportLayout::place(const RptBandObject &band, int recNo, int reportPage)
{
    LaidBand laid = fill(band, recNo, reportPage);
    if (!fits(laid)) {
        startSheet(*m_sheets.last().page, reportPage, recNo, false);
        if (m_repeatedHeader && band.type == RptBandObject::MasterData)
            place(*m_repeatedHeader, recNo, reportPage);
    }
    laid.top = m_y;
    m_y += laid.height;
    m_sheets.last().bands.append(std::move(laid));
    ++m_bandsAfterHeaders;
}

bool ReportLayout::fits(const LaidBand &laid) const
{
    // A band taller than a whole sheet goes on a fresh sheet and is cut there,
    // rather than starting sheets without end.
    return m_bandsAfterHeaders == 0 || m_y + laid.height <= m_bottom;
}

LaidBand ReportLayout::fill(const RptBandObject &band, int recNo, int reportPage)
{
    LaidBand laid;
    laid.band = &band;
    laid.height = band.height;
    const QVector<Segments> &segments = segmentsOf(band);
    const QList<RptFieldObject *> &fields = band.fieldList();
    laid.texts.resize(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        RptFieldObject *field = fields.at(i);
        switch (field->fieldType) {
        case RptFieldObject::Text:
            laid.texts[i] = resolve(segments.at(i), recNo, reportPage);
            break;
        case RptFieldObject::Image: {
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

void ReportLayout::addFooters(const RptPageObject &page, int firstSheet, int reportPage, int lastRecord)
{
    const RptBandObject *footer = page.band(RptBandObject::PageFooter);
    if (!footer)
        return;
    for (int sheet = firstSheet; sheet < m_sheets.size(); ++sheet) {
        m_pageNumber = sheet + 1;
        LaidBand laid = fill(*footer, lastRecord, reportPage);
        laid.top = page.height() - footer->height;
        m_sheets[sheet].bands.append(std::move(laid));
    }
}
