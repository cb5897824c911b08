#pragma once

#include "gui/platform/report/ReportText.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QList>
#include <QVector>

#include <algorithm>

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
    // Whether record `recNo`'s values are at hand: asking for them now waits for no
    // read of the program's.
    virtual bool recordAtHand(int recNo, int reportPage) = 0;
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
//
// Sheets are laid out one at a time, so that a report of any length holds one sheet
// at a time; the position where a sheet starts lets a sheet be laid out again
// without the sheets before it.
class ReportLayout
{
public:
    // Marks the place of the total page count in a laid text; the painter puts the
    // number in when every sheet is known.
    static const QChar pageCountMark;

    // Where a sheet starts: a few numbers, kept for every sheet of a long report.
    struct Position
    {
        int page = 0;         // the page template
        int stage = 0;        // what the template lays out next (Stage)
        int record = 0;       // the next record, while records flow
        int records = -1;     // the template's record count; -1 until asked
        int sheet = 0;        // sheets laid before this one
        bool headerRepeats = false;
    };

    ReportLayout(ReportAnswers &answers, QPaintDevice &device, const QList<RptPageObject *> &pages);

    bool atEnd() const { return m_at.page >= m_pages.size(); }
    // Where the next sheet starts.
    const Position &position() const { return m_at; }
    // Goes on from a position this layout's report gave.
    void seek(const Position &position);
    // The next sheet; only while not atEnd().
    LaidSheet nextSheet();

private:
    enum Stage { Title, MasterHeader, Records, MasterFooter, Summary, PageDone };
    struct Segment
    {
        QString text;
        bool isField;
    };
    using Segments = QVector<Segment>;

    // Fills the sheet from the position; false once the sheet is full.
    bool layOutStage(const RptPageObject &page, LaidSheet &sheet);
    void placeAlways(LaidSheet &sheet, const RptBandObject &band, int recNo);
    // Places a band below the last; false, keeping it for the next sheet, when it
    // does not fit.
    bool place(LaidSheet &sheet, const RptBandObject &band, int recNo);
    bool fits(const LaidBand &laid) const;
    LaidBand fill(const RptBandObject &band, int recNo, int reportPage);
    QString resolve(const Segments &segments, int recNo, int reportPage);
    void fitTexts(LaidBand &laid) const;
    const QVector<Segments> &segmentsOf(const RptBandObject &band);
    static Segments parse(const QString &value);
    int lastRecord() const { return std::max(0, m_at.records - 1); }

    ReportAnswers &m_answers;
    QPaintDevice &m_device;
    const QList<RptPageObject *> m_pages;
    Position m_at;
    QHash<const RptBandObject *, QVector<Segments>> m_segments;
    // A band filled for a sheet it did not fit on, placed first on the next.
    LaidBand m_pending;
    int m_pendingRecord = -1;
    qreal m_y = 0;
    qreal m_bottom = 0;
    int m_bandsAfterHeaders = 0;
    int m_bodyBands = 0; // placed on the sheet below its headers
    int m_pageNumber = 0; // of the sheet being filled, from 1
};
