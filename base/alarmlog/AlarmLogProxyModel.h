#pragma once

#include "base/alarmlog/AlarmLogFilter.h"

#include <QDate>
#include <QSortFilterProxyModel>

// A filter over a table of the alarm log's columns (key, datetime, site, source,
// reason, info): the rows of a window of days and, among the alarm rows, the levels
// asked for, by AlarmLogFilter's rule; a header click orders the source itself
// (sort goes to the source). The panel shows AlarmLogModel without this proxy,
// through a viewport of the rows in view only: the database filters and orders
// its rows by the same rule, and the model judges the rows written since by
// AlarmLogFilter.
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
