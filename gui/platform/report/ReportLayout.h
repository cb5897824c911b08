#pragma once

#include "gui/platform/report/ReportText.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QVector>

#include <utility>

class QPaintDevice;
class RptBandObject;
class RptFieldObject;
class RptPageObject;

// What the layout asks of the report's program while it places the bands.
class ReportAnswers
{
public:
    virtual ~ReportAnswers() = default;
    virtual int recordCount(int reportPage) = 0;
    // The value of one program field, starting from `value` (the template's text).
    virtual void fieldValue(int recNo, const QString &name, QVariant &value, int reportPage) = 0;
    virtual void fieldImage(int recNo, const QString &name, QImage &image, int reportPage) = 0;
    virtual void fieldChart(RptFieldObject &field) = 0;
};

// One band placed on a sheet, its field texts filled in and fitted (one entry per
// field of the band; images only where a field is an image).
struct LaidBand
{
    const RptBandObject *band = nullptr;
    qreal top = 0;    // from the top margin, page units
    qreal height = 0; // the band's height, grown for texts that need more lines
    QVector<QString> texts;
    QVector<ReportText::Fit> fits;
    QVector<QImage> images;
};

struct LaidSheet
{
    const RptPageObject *page = nullptr;
    QVector<LaidBand> bands;
};

// Flows the bands of page templates over sheets: the report title on the first
// sheet, page header and footer on every sheet, one data band per record with the
// master header repeated on every sheet the records flow onto, then master footer
// and summary. Every text is fitted to its field (ReportText) on the device that
// will be painted, and a band grows for a text that needs more lines, so that no
// text is lost and rows come out as printed.
class ReportLayout
{
public:
    // Marks the place of the total page count in a laid text; the painter puts the
    // number in when every sheet is known.
    static const QChar pageCountMark;

    ReportLayout(ReportAnswers &answers, QPaintDevice &device);

    void addPage(RptPageObject &page, int reportPage);
    // The sheets laid out, handed over to the caller.
    QVector<LaidSheet> takeSheets() { return std::exchange(m_sheets, {}); }

private:
    struct Segment
    {
        QString text;
        bool isField;
    };
    using Segments = QVector<Segment>;

    void startSheet(const RptPageObject &page, int reportPage, int nextRecord, bool withTitle);
    void place(const RptBandObject &band, int recNo, int reportPage);
    bool fits(const LaidBand &laid) const;
    LaidBand fill(const RptBandObject &band, int recNo, int reportPage);
    QString resolve(const Segments &segments, int recNo, int reportPage);
    void fitTexts(LaidBand &laid) const;
    const QVector<Segments> &segmentsOf(const RptBandObject &band);
    static Segments parse(const QString &value);
    void addFooters(const RptPageObject &page, int firstSheet, int reportPage, int lastRecord);

    ReportAnswers &m_answers;
    QPaintDevice &m_device;
    QVector<LaidSheet> m_sheets;
    QHash<const RptBandObject *, QVector<Segments>> m_segments;
    qreal m_y = 0;
    qreal m_bottom = 0;
    int m_bandsAfterHeaders = 0;
    int m_pageNumber = 0; // of the sheet being filled, from 1
    const RptBandObject *m_repeatedHeader = nullptr;
};
