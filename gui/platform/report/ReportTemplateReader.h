#pragma once

#include <QFont>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class QXmlStreamReader;
class RptBandObject;
class RptFieldObject;
class RptPageObject;

// Reads a report template, an XML file of our own:
//
//   <Report version="1" fontFamily="DejaVu Sans">
//     <Page size="A4" orientation="Portrait" marginLeft="40" marginTop="40" ...>
//       <Band type="MasterData" height="14">
//         <Field name="site" x="0" y="0" width="80" height="14" value="[site]"
//                fontSize="8" bold="true" align="left" border="bottom" borderColor="#c0c0c0"/>
//
// Band types are those of RptBandObject; a field's type is Text (default), Image
// (Base64 PNG as the element's text) or Diagram. Lengths are points. A template that
// cannot be read, or holds more than the limits below, gives no pages and a message
// saying where it went wrong.
class ReportTemplateReader
{
public:
    // Far above any report of the station; a template past one of them is refused
    // before it is read, so that neither reading it nor laying it out takes memory
    // out of proportion to the file.
    static constexpr int MaxPages = 100;
    static constexpr int MaxBands = 1000;
    static constexpr int MaxFields = 5000;
    // Numbers are points, and a length beyond this is on no paper; it also keeps every
    // number inside what the conversions to whole points can hold.
    static constexpr qreal MaxLength = 100000;
    static constexpr qreal MaxFontSize = 1000;
    // All the pictures of a template together: a whole A4 sheet at 300 dpi fits. A
    // picture is decoded whole, four bytes a pixel, and a PNG of one colour packs
    // a thousand pixels into a byte; without a bound a small template could take
    // gigabytes.
    static constexpr qint64 MaxPicturePixels = 9000000;

    using Pages = std::vector<std::unique_ptr<RptPageObject>>;

    bool read(const QString &fileName);
    // The pages read, handed over to the caller.
    Pages takePages();
    QString errorString() const { return m_error; }

private:
    struct Element;

    bool readReport(QXmlStreamReader &xml);
    bool readPage(QXmlStreamReader &xml);
    bool readBand(QXmlStreamReader &xml, RptPageObject &page);
    bool readField(QXmlStreamReader &xml, RptBandObject &band);
    bool readFieldPlace(const Element &element, const RptBandObject &band, RptFieldObject &field);
    bool readFieldFont(const Element &element, RptFieldObject &field);
    bool readFieldAlignment(const Element &element, RptFieldObject &field);
    bool readFieldBorder(const Element &element, RptFieldObject &field);
    bool readFieldFlow(const Element &element, RptFieldObject &field);
    bool readFieldContent(QXmlStreamReader &xml, const Element &element, RptFieldObject &field);
    bool number(const Element &element, const QString &attribute, qreal fallback, qreal &value);
    bool fail(const Element &element, const QString &message);

    Pages m_pages;
    QString m_fontFamily;
    // The fonts of the fields read so far: fields set alike share one font rather
    // than each holding its own, as a template may have thousands of fields.
    QSet<QFont> m_fonts;
    qint64 m_picturePixels = 0;
    QString m_error;
};
