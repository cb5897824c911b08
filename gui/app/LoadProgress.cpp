#include "gui/app/LoadProgress.h"

#include "gui/app/InputRefusal.h"

#include <QApplication>
#include <QProgressDialog>

LoadProgress::LoadProgress(QWidget *parent, const QString &text)
    : m_parent(parent)
    , m_text(text)
{
    if (m_parent) {
        m_refusal = std::make_unique<InputRefusal>(m_parent);
        // The refused click shows why it went unanswered.
        QObject::connect(m_refusal.get(), &InputRefusal::refused, [this] {
            showDialog();
            m_dialog->raise();
            QApplication::beep();
        });
    }
    m_showing.setSingleShot(true);
    m_showing.setInterval(ShowAfterMs);
    QObject::connect(&m_showing, &QTimer::timeout, [this] { showDialog(); });
    m_slice.start();
}

LoadProgress::~LoadProgress()
{
    delete m_dialog;
}

void LoadProgress::expect(int steps)
{
    m_steps = steps;
    if (m_dialog)
        m_dialog->setMaximum(steps);
    else if (steps >= LargeCount)
        showDialog();
}

void LoadProgress::showDialog()
{
    if (m_dialog)
        return;
    const QString text =
        m_parent ? m_text + QLatin1Char('\n') + QCoreApplication::translate("LoadProgress", "The window takes no input until it is done.")
                 : m_text;
    // Steps not known yet show as a busy bar.
    m_dialog = new QProgressDialog(text, QString(), 0, m_steps, m_parent);
    // Not modal to Qt: the input refused is the main window's alone, and a modal
    // dialog would hold the alarm dialogs too.
    m_dialog->setWindowModality(Qt::NonModal);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(m_done);
    m_dialog->show();
}

void LoadProgress::startSlice()
{
    m_showing.stop();
    if (m_dialog)
        m_dialog->setValue(m_done);
    m_slice.start();
}

void LoadProgress::waitingForThread()
{
    if (!m_dialog && !m_showing.isActive())
        m_showing.start();
}
