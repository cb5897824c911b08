#pragma once

#include <QAbstractTableModel>
#include <QPointer>

// The rows [top, top + span) of a flat table model, for a view that must not keep
// anything per row of the source. A QTableView keeps one vertical header section
// per row of its model and copies them all on every insertion, so a count of
// millions of rows arriving in one insertion would hold the window's thread for a
// second; the view shows this model instead, whose rows are never more than the
// span (the rows that fit in the view, and one in part), and a scroll bar of its
// owner spans the source's rows (sourceRowCountChanged) and moves the top. Row i
// here is the source's row top + i: nothing is kept per row, so a count of any
// size is taken in one step.
//
// It follows its source: a reset starts again at the top; rows inserted or
// removed above or among the rows shown change what they show (dataChanged), and
// the model's own rows grow or shrink, at their end, only while the source has
// fewer rows than the span, or with the span. The top stays on its row number, as a view's scroll
// value does, so that rows inserted at the top of the source show at the top.
// Captions, sorting and every role go to the source.
class ViewportModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ViewportModel(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source);
    QAbstractItemModel *sourceModel() const { return m_source; }
    // The source row shown first; never past the source's last row.
    int top() const { return m_top; }
    void setTop(int top);
    // A source row counts as held when its first column has data in `role`; a
    // source that reads its rows later has none meanwhile. A top moved onto rows
    // not all held keeps the rows shown (asking the source for the new ones) until
    // the source holds them, so that a view never shows empty rows while they are
    // read. Negative, as at first: every row is held.
    void setHeldRole(int role) { m_heldRole = role; }
    // The top last asked for, shown once its rows are held.
    int wantedTop() const { return m_wantedTop; }
    // The most rows shown, at least one.
    int span() const { return m_span; }
    void setSpan(int span);
    // The source's rows, as this model has followed them.
    int sourceRowCount() const { return m_count; }
    QModelIndex mapToSource(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceRowCountChanged(int count);
    // The top moved by the source (a reset, rows removed), or to the top asked for
    // once its rows came, not by setTop at once.
    void topChanged(int top);

private:
    int shownRows(int top, int count, int span) const;
    // Whether the source holds the rows shown from `top` (see setHeldRole).
    bool holds(int top) const;
    // Takes a new top, source count and span, announcing the rows shown that come
    // or go at the end and those, from `changedFrom` on, whose source row changed.
    void follow(int top, int count, int span, int changedFrom);
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);
    void sourceReset();

    QPointer<QAbstractItemModel> m_source;
    QVector<QMetaObject::Connection> m_connections;
    int m_top = 0;
    int m_wantedTop = 0;
    int m_heldRole = -1;
    int m_span = 1;
    int m_count = 0;
    // The rows shown, as announced so far.
    int m_rows = 0;
};
