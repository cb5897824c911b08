/*
 * Keeps a second connection to the X server and turns changes of one root window property into
 * restacked(), while stacking() fetches the list itself when asked. The constructor sets
 * m_connection only once connected, and the other methods test it, so elsewhere the object stays
 * idle. Events reach readEvents through the socket notifier, and also through a queued call from
 * stacking(), because waiting for a reply can move events from the socket into xcb's own queue.
 */
#include "gui/stationwindows/WindowStacking.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb allocates its replies with malloc, so they must be released with free, not delete.
// unique_ptr does not call this for a null reply.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

} // namespace

WindowStacking::WindowStacking(QObject *parent)
    : QObject(parent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that too has to be disconnected.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const QByteArray name("_NET_CLIENT_LIST_STACKING");
    // The 0 asks the server to create the atom if it does not exist yet, so a window manager that
    // starts later and publishes the list is still noticed.
    const ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<quint16>(name.size()), name.constData()), nullptr));
    m_stackingAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The event mask is this connection's own: Qt's selection on the root stays as it is.
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // No reply is awaited for the event mask, so without the flush the request could stay in the
    // output buffer and no event would arrive.
    xcb_flush(m_connection);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowStacking::readEvents);
}

WindowStacking::~WindowStacking()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

QVector<quintptr> WindowStacking::stacking() const
{
    QVector<quintptr> windows;
    if (!m_connection || m_stackingAtom == XCB_ATOM_NONE)
        return windows;
    // A few thousand windows at most: the list is read whole.
    const ReplyPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, m_stackingAtom, XCB_ATOM_WINDOW, 0, 16384), nullptr));
    // A property that is not set comes back with format 0, so this also covers a window manager
    // that publishes nothing.
    if (!reply || reply->format != 32)
        return windows;
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    // The length is in bytes and each window id takes four: 12 bytes are 3 windows.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    windows.reserve(count);
    for (int i = 0; i < count; ++i)
        windows.append(ids[i]);
    // The reply may have brought events in with it, which the socket will not announce again.
    QMetaObject::invokeMethod(const_cast<WindowStacking *>(this), &WindowStacking::readEvents, Qt::QueuedConnection);
    return windows;
}

void WindowStacking::readEvents()
{
    if (!m_connection)
        return;
    // Several changes read in one go give a single signal.
    bool restack = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by another client; masking it lets those match as well.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            restack = restack || (property->window == m_root && property->atom == m_stackingAtom);
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        // The X server went: the socket would announce its end for ever.
        m_notifier->setEnabled(false);
        return;
    }
    // Emitted after the queue is drained, so a slot can call stacking() at once; events its reply
    // brings in are read by the queued call.
    if (restack)
        emit restacked();
}
