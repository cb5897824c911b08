#pragma once

#include "base/model/AlarmLogFilter.h"

#include <QDate>
#include <QSortFilterProxyModel>

// The alarm log view's filter over the alarm-log model: the rows of a window of days
// and, among the alarm rows, the levels asked for (AlarmLogFilter). The model reads
// the log from the database already filtered and in the order asked for, and
// judges the rows written since by the same filter (its rows read true in
// AlarmLogModel::PassedRole, which this filter takes without reading them, so that
// a log of a million rows is not read to be filtered); a header click orders the
// model itself (sort goes to the source), which reads the log again in that order.
class AlarmLogProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit AlarmLogProxyModel(QObject *parent = nullptr);

    // Owners set the members directly and then re-apply the filter.
    using QSortFilterProxyModel::invalidateFilter;
    // The members as one filter.
    AlarmLogFilter filter() const;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QDate dateFrom;
    QDate dateTo;
    bool showOk = true;
    bool showWarning = true;
    bool showCritical = true;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
