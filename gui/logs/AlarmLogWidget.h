#pragma once

#include "gui/printing/PdfSaves.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <memory>

class AlarmLogModel;
class AlarmLogReportCount;
class AlarmLogReportRows;
class AlarmLogStore;
class LogIndexBuilder;
class PendingRows;
class ViewportScroller;
struct DataSetInfo;

namespace Ui {
class AlarmLogWidget;
}

// The alarm log panel of the "Logs" dock: every alarm event of the station, newest
// first or in the order of a header clicked, narrowed to a window of days and to the
// OK, Warning and Critical levels. The database applies the window, the levels and
// the order to the whole log and the panel pages what it returns; the panel says
// so while a reading or a count is under way, which never holds the window. It stores the
// events it receives (every control unit's and the main window's writeAlarmLog go to
// addRecord) and prints every row the filter passes, read from the database, once
// they are counted off the window's thread (the panel says so, with Cancel).
//
// While the window's last day is the one the station set, it moves on with the
// calendar, so that the alarms of a new day are shown; a last day the operator
// chose stays where it is, and a clock stepped back moves none: the rows shown stay.
//
// A database file deleted or replaced under the station (DatabaseFileWatch) is said
// in the panel with where its history went; the panel keeps the rows it holds, and
// every reading shows the rows kept since in memory and in the journal.
class AlarmLogWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AlarmLogWidget(QWidget *parent = nullptr);
    // Stores the rows still waiting and the table header's layout.
    ~AlarmLogWidget() override;

    // How the report's "Save as PDF" saves and audits; the station hands its own.
    void setPdfSaves(const PdfSaves &pdfSaves) { m_pdfSaves = pdfSaves; }

    // The model the table shows.
    AlarmLogModel *tableModel() const;
    // The rows the database has not taken yet.
    PendingRows *pendingRows() const;
    // Says which index `builder` prepares and how far it is, and reads the log again
    // when an index its reading would take is built.
    void watchIndexBuild(LogIndexBuilder *builder);

public slots:
    // One alarm event: stored with the current time, shown at once when it passes the filter.
    void addRecord(QString site, QString source, QString reason, QString message);
    // The scheduler's one-second tick: keeps the window's last day on today.
    void afterTimer();
    // Reads the stored rows afresh, after rows were deleted behind the panel.
    void reloadLog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // Counts the rows to print first, off the window's thread; the print starts
    // when the count comes.
    void print();
    void printCounted(int rows);
    void cancelPrint();
    void setDSInfo(DataSetInfo &dsInfo);
    void setValue(int recNo, QString paramName, QVariant &paramValue, int reportPage);
    void setRecordAtHand(int recNo, bool &atHand, int reportPage);
    void filtering();

private:
    void followToday();
    // Says while the log is read or counted.
    void showReading();
    void placeCursorAtTop();
    // Whether the operator's key or mouse press on the table leaves End asked for.
    void noteMove(const QEvent &event);
    // Follows the database file under the station (DatabaseFileWatch).
    void watchDatabaseFile();

    std::unique_ptr<Ui::AlarmLogWidget> ui;
    AlarmLogStore *store;
    // Moves the table's rows over the model's and keeps its cursor.
    ViewportScroller *scroller = nullptr;
    // The count of the print asked for, while it is under way.
    std::unique_ptr<AlarmLogReportCount> printCount;
    // The rows of the print under way.
    std::unique_ptr<AlarmLogReportRows> reportRows;
    // The latest calendar day the window's last day was moved to, and the first day
    // the station last gave the window.
    QDate shownToday;
    QDate shownFrom;
    // The second followToday last looked at the calendar in.
    qint64 followedSecond = -1;
    // End was asked for while the window was still read or counted: the view goes to
    // the window's last row once the count is in, unless the operator moved meanwhile.
    bool endWhenCounted = false;
    // What the index builder prepares, while it does.
    QString preparing;
    // While the database file is gone from under the station: what happened to it
    // and where its history went (DatabaseFileWatch::problem()).
    QString databaseGone;
    PdfSaves m_pdfSaves;
};
