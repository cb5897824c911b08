#pragma once

#include <QList>
#include <QString>

class RptFieldObject;

// One band of a report page: a strip the full width of the page's printable area,
// holding fields. Where and how often it is printed follows from its type.
class RptBandObject
{
public:
    enum BandType {
        ReportTitle,   // once, at the top of the first page
        PageHeader,    // at the top of every page
        MasterHeader,  // above the data rows, repeated on every page they flow onto
        MasterData,    // once per record
        MasterFooter,  // once, after the last record
        ReportSummary, // once, at the end of the report
        PageFooter     // at the bottom of every page
    };

    explicit RptBandObject(BandType type = MasterData, int height = 20);
    ~RptBandObject();
    RptBandObject(const RptBandObject &) = delete;
    RptBandObject &operator=(const RptBandObject &) = delete;

    // The band takes ownership.
    void addField(RptFieldObject *field);
    const QList<RptFieldObject *> &fieldList() const { return m_fields; }

    QString name;
    BandType type;
    int height; // page units

private:
    QList<RptFieldObject *> m_fields;
};
