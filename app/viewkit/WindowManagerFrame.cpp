/*
 * Reads from the X server the frame extents that a window manager has put on a window, and watches
 * for them to change. Queries go through Qt's own X connection and wait for the reply; without
 * such a connection they give false or nothing. FrameStatementWatch filters the application's
 * native events and queues its callback, so a caller can ask statedFrameMargins() again from
 * there.
 */
#include "app/viewkit/WindowManagerFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace quessel {

namespace {

// Qt's connection to the X server; none on other platforms.
xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// A reply of the X server, freed with free() as xcb asks.
template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XReply<Reply> owned(Reply* reply)
{
    return XReply<Reply>(reply, &std::free);
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so the name can be
    // compared before anyone else has used it.
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* connection)
{
    // Asked once and kept, since an atom's number is the same for the whole X session; the event
    // filter then needs no round trip for each notification.
    static const xcb_atom_t atom = atomNamed(connection, "_NET_FRAME_EXTENTS");
    return atom;
}

// The 32-bit values of `window`'s property `property` of type `type`, at most `count` of them.
std::vector<std::uint32_t> propertyValues(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                          xcb_atom_t type, std::uint32_t count)
{
    const auto reply = owned(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, count), nullptr));
    // A property that is not set comes back as a reply with type none, so it ends here as an empty
    // list, as does a failed request.
    if (!reply || reply->type != type || reply->format != 32)
        return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, four to a value: 16 bytes are the four extents.
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_window_t firstRootWindow(xcb_connection_t* connection)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

}  // namespace

bool windowManagerStatesFrames()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return false;
    const xcb_atom_t extents = frameExtentsAtom(connection);
    // What the window manager supports, which it lists on the root window (at most a few
    // hundred names).
    const std::vector<std::uint32_t> supported = propertyValues(
        connection, firstRootWindow(connection), atomNamed(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 1024);
    // Without the first test a failed atom lookup would be searched for as if it were a real name.
    return extents != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), extents) != supported.end();
}

std::optional<QMargins> statedFrameMargins(const QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    // Calling winId() on a window not yet created would create its native window as a side effect
    // of a mere question.
    if (!connection || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    // Left, right, top and bottom, in the screen's pixels.
    const std::vector<std::uint32_t> extents =
        propertyValues(connection, xcb_window_t(window.winId()), frameExtentsAtom(connection), XCB_ATOM_CARDINAL, 4);
    if (extents.size() != 4)
        return std::nullopt;
    const double ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1.0;
    const auto points = [ratio](std::uint32_t pixels) { return int(std::lround(pixels / ratio)); };
    // QMargins takes left, top, right, bottom, so the middle two change places: extents 8, 8, 60,
    // 8 at ratio 2 become left 4, top 30, right 4, bottom 4.
    return QMargins(points(extents[0]), points(extents[2]), points(extents[1]), points(extents[3]));
}

FrameStatementWatch::FrameStatementWatch(const QWidget& window, std::function<void()> stated, QObject* parent)
    : QObject(parent)
    , stated_(std::move(stated))
{
    // window_ then stays 0, which tells the destructor that no filter was installed.
    if (!x11Connection() || !window.testAttribute(Qt::WA_WState_Created))
        return;
    window_ = unsigned(window.winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameStatementWatch::~FrameStatementWatch()
{
    // The application object may already be gone when a watch is destroyed late in shutdown.
    if (window_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameStatementWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off before comparing
    // the type.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    // The removal of the property is also notified, but with another state, and is passed over.
    // The queued call below has this watch as its context, so Qt drops it if the watch is
    // destroyed first.
    if (change->window == window_ && change->state == XCB_PROPERTY_NEW_VALUE &&
        change->atom == frameExtentsAtom(x11Connection())) {
        // Qt reads the new frame when it handles this event, after this filter: called after it.
        QMetaObject::invokeMethod(this, [this] { stated_(); }, Qt::QueuedConnection);
    }
    // False lets Qt go on to handle the event itself, which the queued callback relies on.
    return false;
}

}  // namespace quessel
