#pragma once

#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

// While it lives, the operator's input to one window (and to its floating docks) is
// refused at once, where it arrives, rather than queued behind work that runs the
// event loop in pieces and handed over, all at once, when that work is done: a click
// on a map that is half read, replayed seconds later, would act on what the operator
// no longer sees. Each refusal of a press, a key, a wheel turn or a close is told
// (refused) so that the owner shows why; moves and releases go quietly. Input to
// every other window (an alarm's dialog, a question) is handled as ever.
class InputRefusal : public QObject
{
    Q_OBJECT

public:
    explicit InputRefusal(QWidget *window, QObject *parent = nullptr);
    ~InputRefusal() override;
    InputRefusal(const InputRefusal &) = delete;
    InputRefusal &operator=(const InputRefusal &) = delete;

    int refusedCount() const { return m_refused; }

signals:
    void refused();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isOfTheWindow(QObject *receiver) const;

    QPointer<QWidget> m_window;
    int m_refused = 0;
};
