#pragma once

#include <QApplication>

// An application that counts how deep the deliveries of events nest on each
// thread: a handler that finds itself at depth one runs straight from the event
// loop, with no other event's handler (a step that runs the event loop itself)
// beneath it. A test that asserts no nested event loop makes it its application in
// a main of its own.
class DeliveryDepthApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override;

    // The deliveries under way on the calling thread, the one asking included.
    static int depth();
};
