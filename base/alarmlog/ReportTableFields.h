#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

class QAbstractItemModel;

// The answers of a report printed from a table: one record per top-level row of the
// model as it stands (filtered and sorted as its view shows it), and each field name
// the display text of one column. Names are compared exactly; a name not listed
// leaves the value as it is.
//
// Pinned, the answers are the rows as they stood when pinned: a row written, a
// table read afresh or sorted again while the report is shown moves nothing on
// its pages, however often a page is laid out again. The texts are shared with
// the model's, so a pin costs a few pointers a row.
class ReportTableFields
{
public:
    ReportTableFields(const QAbstractItemModel *model, QHash<QString, int> columnOfField);

    void pin();
    void release();
    bool pinned() const { return m_pinned; }

    int recordCount() const;
    void answer(int recNo, const QString &fieldName, QVariant &value) const;

private:
    QString text(int recNo, int column) const;

    QPointer<const QAbstractItemModel> m_model;
    QHash<QString, int> m_columnOfField;
    bool m_pinned = false;
    int m_pinnedRows = 0;
    // The pinned texts row by row, the columns of m_pinnedColumns in each.
    QVector<int> m_pinnedColumns;
    QVector<QString> m_pinnedTexts;
};
