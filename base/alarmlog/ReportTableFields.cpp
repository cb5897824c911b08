/*
 * Answers a report's fields from the model's display texts, read live until pin() copies them into
 * one flat list and again after release(). Once pinned, the row count and the answers come from
 * that list alone, even if the model is gone.
 */
#include "base/alarmlog/ReportTableFields.h"

#include <QAbstractItemModel>

#include <algorithm>

ReportTableFields::ReportTableFields(const QAbstractItemModel *model, QHash<QString, int> columnOfField)
    : m_model(model)
    , m_columnOfField(std::move(columnOfField))
{
    // Fields may share a column, which is then kept once: columns 4, 1 and 4 give 1, 4. The
    // sorting is what lets answer() search them by halves.
    for (const int column : qAsConst(m_columnOfField)) {
        if (!m_pinnedColumns.contains(column))
            m_pinnedColumns.append(column);
    }
    std::sort(m_pinnedColumns.begin(), m_pinnedColumns.end());
}

void ReportTableFields::pin()
{
    // Released first, or recordCount() would return the old pinned count and the new texts would
    // land behind the old ones.
    release();
    m_pinnedRows = recordCount();
    m_pinnedTexts.reserve(m_pinnedRows * m_pinnedColumns.size());
    for (int row = 0; row < m_pinnedRows; ++row) {
        for (const int column : qAsConst(m_pinnedColumns))
            m_pinnedTexts.append(text(row, column));
    }
    m_pinned = true;
}

void ReportTableFields::release()
{
    m_pinned = false;
    m_pinnedRows = 0;
    m_pinnedTexts = QVector<QString>();
}

int ReportTableFields::recordCount() const
{
    if (m_pinned)
        return m_pinnedRows;
    return m_model ? m_model->rowCount() : 0;
}

void ReportTableFields::answer(int recNo, const QString &fieldName, QVariant &value) const
{
    const auto column = m_columnOfField.constFind(fieldName);
    if (column == m_columnOfField.constEnd())
        return;
    if (!m_pinned) {
        if (m_model)
            value = text(recNo, *column);
        return;
    }
    // The constructor listed every mapped column, so the search finds it. With columns 1 and 4,
    // column 4 has slot 1, and its text in record 2 is at 2 * 2 + 1 = 5.
    const int slot = int(std::lower_bound(m_pinnedColumns.begin(), m_pinnedColumns.end(), *column)
                         - m_pinnedColumns.begin());
    value = recNo >= 0 && recNo < m_pinnedRows ? m_pinnedTexts.at(recNo * m_pinnedColumns.size() + slot) : QString();
}

QString ReportTableFields::text(int recNo, int column) const
{
    // A record past the rows (the model shrank while the report was laid out)
    // prints empty rather than reading outside the model.
    const QModelIndex index = m_model ? m_model->index(recNo, column) : QModelIndex();
    return index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
}
