#pragma once

#include "base/useractionlog/UserActionLog.h"
#include "gui/printing/PdfSaves.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <memory>

class AlarmLogReportRows;
class QToolButton;
class RightsGate;
struct DataSetInfo;

namespace Ui {
class UserActionLogDlg;
}

// The user-action log's window: the stored audit rows in a table the operator can
// sort by any column, cleared on request and printed in the order shown. The
// table shows the rows in view only (ViewportModel) over the log's model, which
// reads the table a page at a time off the window's thread, so that a log of
// millions of rows opens and grows at the cost of a page. Built once by the main
// window and shown on demand; every audit line of the program reaches its slots.
class UserActionLogDlg : public QDialog
{
    Q_OBJECT

public:
    explicit UserActionLogDlg(const RightsGate &rights, QWidget *parent = nullptr);
    ~UserActionLogDlg() override;

    // How the report's "Save as PDF" saves and audits; the station hands its own.
    void setPdfSaves(const PdfSaves &pdfSaves) { m_pdfSaves = pdfSaves; }

    // The name every row is stamped with: the user of the start-up login.
    void setUserName(const QString &name) { m_log->setUserName(name); }
    QString userName() const { return m_log->userName(); }
    UserActionLog *log() const { return m_log; }

    // Shows the window, or brings it up again, without a loop of its own: a loop
    // left waiting beneath another window's would keep it from showing again.
    void showLog();

    // Shown only to users holding the right to clear logs.
    QToolButton *btnClear;

public slots:
    void addRecord(QString subject, QString message, bool doSubmit);
    void addRecord(QString subject, QString message);
    void addRecordList(ActionMsgList messageList);
    // The Clear button: needs `clear_log`, then asks before emptying the log, which
    // is done off the window's thread; a failure is said when it answers.
    void clearAllLog();

protected:
    // Non-modal on every show, also under exec().
    void showEvent(QShowEvent *event) override;
    // Keeps the size the user gave the window for its next opening, also after a
    // restart.
    void hideEvent(QHideEvent *event) override;

private slots:
    void clearAnswered(bool done, const QString &problem);
    // Counts the rows to print first, off the window's thread; the report starts
    // when the count comes.
    void print();
    void setDSInfo(DataSetInfo &dsInfo);
    void setValue(int recNo, QString paramName, QVariant &paramValue, int reportPage);
    void setRecordAtHand(int recNo, bool &atHand, int reportPage);

private:
    void printCounted(const AlarmLogOrder &order, int rows, qint64 upToKey);
    // Starts the report once the first piece of its rows is read.
    void printWhenAtHand();
    // The size kept from an earlier opening, else one that shows every column's
    // texts; either within the screen.
    QSize openingSize() const;

    Ui::UserActionLogDlg *ui;
    const RightsGate &m_rights;
    UserActionLog *m_log;
    // The rows of the print under way.
    std::unique_ptr<AlarmLogReportRows> m_printRows;
    // Sized once, before the first opening: later openings keep the user's size.
    bool m_sized = false;
    PdfSaves m_pdfSaves;
};
