#include "base/services/ReportTableFields.h"

#include <QAbstractItemModel>

ReportTableFields::ReportTableFields(const QAbstractItemModel *model, QHash<QString, int> columnOfField)
    : m_model(model)
    , m_columnOfField(std::move(columnOfField))
{
}

int ReportTableFields::recordCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

void ReportTableFields::answer(int recNo, const QString &fieldName, QVariant &value) const
{
    const auto column = m_columnOfField.constFind(fieldName);
    if (column == m_columnOfField.constEnd() || !m_model)
        return;
    // A record past the rows (the model shrank while the report was laid out)
    // prints empty rather than reading outside the model.
    const QModelIndex index = m_model->index(recNo, *column);
    value = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
}
