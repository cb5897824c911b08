#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

class QAbstractItemModel;

// The answers of a report printed from a table: one record per top-level row of the
// model as it stands (filtered and sorted as its view shows it), and each field name
// the display text of one column. Names are compared exactly; a name not listed
// leaves the value as it is.
class ReportTableFields
{
public:
    ReportTableFields(const QAbstractItemModel *model, QHash<QString, int> columnOfField);

    int recordCount() const;
    void answer(int recNo, const QString &fieldName, QVariant &value) const;

private:
    QPointer<const QAbstractItemModel> m_model;
    QHash<QString, int> m_columnOfField;
};
