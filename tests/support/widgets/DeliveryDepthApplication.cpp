/*
 * Wraps each event delivery in a counter kept per thread, so a handler run from a nested loop
 * reads two or more.
 */
#include "DeliveryDepthApplication.h"

namespace {

thread_local int deliveryDepth = 0;

} // namespace

bool DeliveryDepthApplication::notify(QObject *receiver, QEvent *event)
{
    ++deliveryDepth;
    const bool handled = QApplication::notify(receiver, event);
    --deliveryDepth;
    return handled;
}

int DeliveryDepthApplication::depth()
{
    return deliveryDepth;
}
