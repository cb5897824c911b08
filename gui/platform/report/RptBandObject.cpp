/*
 * Keeps a band's fields in the order added and deletes them along with the band.
 */
#include "gui/platform/report/RptBandObject.h"

#include "gui/platform/report/RptFieldObject.h"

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
