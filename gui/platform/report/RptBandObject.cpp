#include "gui/platform/report/RptBandObject.h"

#include "gui/platform/report/RptFieldObject.h"

#include <algorithm>

RptBandObject::RptBandObject(BandType type, int height)
    : type(type)
    , height(height)
{
}

RptBandObject::~RptBandObject()
{
    qDeleteAll(m_fields);
}

void RptBandObject::addField(RptFieldObject *field)
{
    m_fields.append(field);
}

bool RptBandObject::hasAutoHeight() const
{
    return std::any_of(m_fields.cbegin(), m_fields.cend(), [](const RptFieldObject *field) {
        return field->autoHeight && field->fieldType == RptFieldObject::Text;
    });
}
