#pragma once

#include <QProgressDialog>
#include <QString>

class QWidget;

// How far a report's printing or writing has come, with Cancel. Each step lets the
// station's event loop run, so that the station stays live (alarms, links, the
// clock, its menus) while a long report is made. Not modal: a dialog would block
// its whole chain of windows, the station's main window among them; the window
// that started the work keeps its own controls from starting another meanwhile.
// Escape and closing the dialog cancel as Cancel does.
class ReportProgress
{
public:
    ReportProgress(QWidget *over, const QString &title);
    ReportProgress(const ReportProgress &) = delete;
    ReportProgress &operator=(const ReportProgress &) = delete;

    // Shows `text` and `done` of `total`, then runs the event loop's pending work;
    // false once the operator cancelled.
    bool step(const QString &text, int done, int total);
    bool cancelled() const { return m_rejected || m_dialog.wasCanceled(); }
    void cancel() { m_dialog.cancel(); }

private:
    QProgressDialog m_dialog;
    // Closed or Escape pressed, which a progress dialog does not count as Cancel.
    bool m_rejected = false;
};
