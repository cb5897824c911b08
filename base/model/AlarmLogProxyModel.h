#pragma once

#include <QDate>
#include <QSortFilterProxyModel>

// The alarm log view's filter over the alarm-log table: the rows of a window of days
// and, among the alarm rows, the levels asked for. Timer, switching and sensor rows
// always pass within the window.
class AlarmLogProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit AlarmLogProxyModel(QObject *parent = nullptr);

    // Owners set the members directly and then re-apply the filter.
    using QSortFilterProxyModel::invalidateFilter;

    QDate dateFrom;
    QDate dateTo;
    bool showOk = true;
    bool showWarning = true;
    bool showCritical = true;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
};
