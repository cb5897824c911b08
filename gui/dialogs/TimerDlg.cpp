/*
 * Holds two copies of the schedule from editTimers on: m_entries, which add, edit and delete work
 * on, and m_opened, which stays as handed in. The table is only a view: every edit goes to
 * m_entries first and refresh then rebuilds the rows from it. Double clicks and the add and edit
 * buttons meet in tableItemClicked, while deletion is done in editTimer. applyTo and changes both
 * measure against m_opened, so they make sense only after editTimers.
 */
#include "gui/dialogs/TimerDlg.h"

#include "base/comms/TimerUnit.h"
#include "base/diagnostics/Clock.h"
#include "gui/delegates/TableCells.h"
#include "gui/dialogs/CommonDlg.h"
#include "gui/stationwindows/Prompt.h"
#include "ui_TimerDlg.h"

#include <QTableWidgetItem>
#include <algorithm>
#include <memory>

namespace {
const QString timeFormat = QStringLiteral("hh:mm");

// The fresh uuid is what makes changes() report the entry as added, as entries are matched by uuid
// and not by name. From and to start at the same moment.
TimerEntry newEntry()
{
    TimerEntry entry;
    entry.uuid = QUuid::createUuid();
    entry.name = QStringLiteral("New Timer");
    entry.active = true;
    entry.from = Clock::now();
    entry.to = entry.from;
    entry.dayMon = entry.dayTue = entry.dayWed = entry.dayThu = entry.dayFri = true;
    entry.daySat = entry.daySun = true;
    entry.devNo = -1;
    entry.command = Velkor::Empty;
    return entry;
}

// Everything the workspace file keeps of an entry; the firing latches are the
// scheduler's own and change under an open dialog.
// The fields of an entry that an edit changed, by the names the timer page shows.
QStringList changedFields(const TimerEntry &a, const TimerEntry &b)
{
    // Covers the same fields as sameStoredEntry except the uuid, so for two entries of one uuid
    // that differ there, the list is not empty. A field added to one function belongs in the other
    // too.
    QStringList fields;
    if (a.name != b.name)
        fields << QStringLiteral("name");
    if (a.from.time() != b.from.time() || a.to.time() != b.to.time())
        fields << QStringLiteral("time");
    if (a.active != b.active)
        fields << QStringLiteral("active");
    if (a.dayMon != b.dayMon || a.dayTue != b.dayTue || a.dayWed != b.dayWed || a.dayThu != b.dayThu
        || a.dayFri != b.dayFri || a.daySat != b.daySat || a.daySun != b.daySun)
        fields << QStringLiteral("days");
    if (a.siteUuid != b.siteUuid || a.eqType != b.eqType || a.devName != b.devName || a.devNo != b.devNo)
        fields << QStringLiteral("device");
    if (a.command != b.command)
        fields << QStringLiteral("command");
    return fields;
}

bool sameStoredEntry(const TimerEntry &a, const TimerEntry &b)
{
    // Only the time of day of from and to counts: 08:00 on two different dates is equal, as the
    // date is just that of the day the entry was made or edited.
    return a.uuid == b.uuid && a.name == b.name && a.from.time() == b.from.time()
           && a.to.time() == b.to.time() && a.active == b.active && a.dayMon == b.dayMon
           && a.dayTue == b.dayTue && a.dayWed == b.dayWed && a.dayThu == b.dayThu
           && a.dayFri == b.dayFri && a.daySat == b.daySat && a.daySun == b.daySun
           && a.siteUuid == b.siteUuid && a.eqType == b.eqType && a.devName == b.devName
           && a.devNo == b.devNo && a.command == b.command;
}
} // namespace

TimerDlg::TimerDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::TimerDlg)
{
    ui->setupUi(this);
    connect(ui->tableWidget, &QTableWidget::cellDoubleClicked, this, &TimerDlg::tableItemClicked);
    connect(ui->btnAdd, &QToolButton::clicked, this, &TimerDlg::editTimer);
    connect(ui->btnDel, &QToolButton::clicked, this, &TimerDlg::editTimer);
    connect(ui->btnEdit, &QToolButton::clicked, this, &TimerDlg::editTimer);
}

TimerDlg::~TimerDlg()
{
    delete ui;
}

void TimerDlg::showEvent(QShowEvent *event)
{
    // exec() makes a dialog modal before showing it; setting the modality back here, ahead of the
    // base handler, keeps the other windows usable while exec() still waits for the result.
    setWindowModality(Qt::NonModal);
    QDialog::showEvent(event);
}

int TimerDlg::editTimers(const QList<TimerEntry> &timers)
{
    m_entries = timers;
    m_opened = timers;
    refresh();
    return exec();
}

bool TimerDlg::applyTo(TimerUnit &unit) const
{
    const QList<TimerEntry> current = unit.timers();
    // The four-iterator form also fails on different lengths, and the order counts: the same
    // entries in another order are refused.
    if (!std::equal(current.begin(), current.end(), m_opened.begin(), m_opened.end(), sameStoredEntry))
        return false;
    unit.setTimers(m_entries);
    return true;
}

QStringList TimerDlg::changes() const
{
    // Answers a pointer into the list passed in, or null when no entry has the uuid; it stays
    // valid here because neither list changes during the call.
    const auto find = [](const QList<TimerEntry> &list, const QUuid &uuid) {
        const auto found =
            std::find_if(list.cbegin(), list.cend(), [&uuid](const TimerEntry &e) { return e.uuid == uuid; });
        return found == list.cend() ? nullptr : &*found;
    };
    QStringList lines;
    for (const TimerEntry &entry : m_entries) {
        const TimerEntry *before = find(m_opened, entry.uuid);
        if (!before)
            lines << tr("Timer %1 added").arg(entry.name);
        else if (!sameStoredEntry(*before, entry))
            lines << tr("Timer %1 changed: %2")
                         .arg(entry.name, changedFields(*before, entry).join(QStringLiteral(", ")));
    }
    for (const TimerEntry &entry : m_opened) {
        if (!find(m_entries, entry.uuid))
            lines << tr("Timer %1 removed").arg(entry.name);
    }
    return lines;
}

void TimerDlg::refresh()
{
    QTableWidget *table = ui->tableWidget;
    table->setRowCount(m_entries.size());
    // Row n shows entry n; tableItemClicked and editTimer use the row number directly as the list
    // index.
    for (int row = 0; row < m_entries.size(); ++row) {
        const TimerEntry &entry = m_entries.at(row);
        table->setItem(row, 0, new QTableWidgetItem(entry.name));
        table->setItem(row, 1, new QTableWidgetItem(entry.from.toString(timeFormat)));
        table->setItem(row, 2, new QTableWidgetItem(entry.to.toString(timeFormat)));
        QWidget *cell = createCheckBoxCell(entry.active, table, {});
        // The check box only displays the state; active is changed on the timer page.
        cell->setEnabled(false);
        table->setCellWidget(row, 3, cell);
    }
}

void TimerDlg::tableItemClicked(int row, int)
{
    if (row >= m_entries.size())
        return;
    // A negative row asks for a new entry. The editor gets a copy, so cancelling leaves the list
    // untouched.
    TimerEntry entry = row < 0 ? newEntry() : m_entries.at(row);
    const std::unique_ptr<CommonDlg> editor(new CommonDlg(this));
    editor->resize(350, 300);
    editor->editTimer(entry);
    if (editor->result() != QDialog::Accepted)
        return;
    if (row < 0)
        m_entries.append(entry);
    else
        m_entries[row] = entry;
    refresh();
}

void TimerDlg::editTimer()
{
    const int row = ui->tableWidget->currentRow();
    // One slot serves three buttons and tells them apart by the sender. Without a current row,
    // currentRow() is -1 and only adding does anything.
    const QObject *button = sender();
    if (button == ui->btnAdd) {
        tableItemClicked(-1, 0);
    } else if (button == ui->btnEdit && row >= 0) {
        tableItemClicked(row, 0);
    } else if (button == ui->btnDel && row >= 0) {
        if (Prompt::question(this, tr("Question"), tr("Are you sure delete the timer?"),
                             QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return;
        if (row < m_entries.size())
            m_entries.removeAt(row);
        refresh();
    }
}
