#pragma once

#include <QProgressDialog>
#include <QString>

class QWidget;

// How far a report's printing or writing has come, with Cancel. The work runs as
// pieces posted to the station's event loop, which serves everything else (alarms,
// links, the clock, its menus) between two of them. Not modal: a dialog would block
// its whole chain of windows, the station's main window among them; the window
// that started the work keeps its own controls from starting another meanwhile.
// Escape and closing the dialog cancel as Cancel does, and so does the station's
// Exit, which takes every window off the screen: a PDF save under way then stops,
// its file dropped, and the station ends at once instead of after the last page.
class ReportProgress
{
public:
    ReportProgress(QWidget *over, const QString &title);
    ~ReportProgress();
    ReportProgress(const ReportProgress &) = delete;
    ReportProgress &operator=(const ReportProgress &) = delete;

    // Shows `text` and `done` of `total`; false once the operator cancelled.
    bool show(const QString &text, int done, int total);
    bool cancelled() const { return m_rejected || m_takenAway || m_dialog.wasCanceled(); }
    void cancel() { m_dialog.cancel(); }

private:
    // Notes the dialog being hidden by anyone but this object.
    class HideWatch : public QObject
    {
    public:
        explicit HideWatch(bool *hidden) : m_hidden(hidden) {}
        bool eventFilter(QObject *watched, QEvent *event) override;

    private:
        bool *m_hidden;
    };

    QProgressDialog m_dialog;
    // Hidden by someone else: the station is closing.
    bool m_takenAway = false;
    HideWatch m_hideWatch{&m_takenAway};
    // Closed or Escape pressed, which a progress dialog does not count as Cancel.
    bool m_rejected = false;
};
