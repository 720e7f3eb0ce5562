// A small X11 window manager for the tests of where windows open, which frames its windows late,
// as a busy desktop's window manager can:
//
//   late_framing_window_manager [--delay-ms N] [--extents LEFT,RIGHT,TOP,BOTTOM]
//
// on the display DISPLAY names. It says it states frames (_NET_SUPPORTED names
// _NET_FRAME_EXTENTS) and, for each window mapped, first wraps it in a frame at the window's own
// place with the window at the frame's top-left corner (a frame still being made), then, N ms
// later (500 by default), puts the frame where the window's gravity asks, the window below its
// title bar, and states the frame on the window (_NET_FRAME_EXTENTS, 1,1,20,5 by default). A
// window of static gravity keeps its place on the screen (its frame goes around it); any other
// gravity is taken as north-west (the frame's corner where the window was asked to be). Later
// moves and resizes the window asks for are made the same way.
//
// It writes "ready" once it manages the display, and "frame <window> <x> <y> <width> <height>"
// each time it places a frame (the frame's rectangle on the screen, in hexadecimal window ids).
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct Extents {
    int left = 1;
    int right = 1;
    int top = 20;
    int bottom = 5;
};

struct Managed {
    xcb_window_t frame = 0;
    int width = 0;     // the window's
    int height = 0;
    bool staticGravity = false;
    int frameX = 0;    // where the frame goes once made
    int frameY = 0;
    std::optional<Clock::time_point> framedAt;  // until then, the frame is being made
};

xcb_connection_t* connection = nullptr;
xcb_screen_t* screen = nullptr;
Extents extents;
std::chrono::milliseconds delay(500);
std::map<xcb_window_t, Managed> managed;

xcb_atom_t atomNamed(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the window asks for static gravity (WM_NORMAL_HINTS: flags first, the gravity 18th;
// PWinGravity is flag 1 << 9).
bool asksStaticGravity(xcb_window_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18),
        nullptr);
    bool isStatic = false;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 18 * 4) {
        const auto* hints = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        isStatic = (hints[0] & (1u << 9)) && hints[17] == XCB_GRAVITY_STATIC;
    }
    std::free(reply);
    return isStatic;
}

void report(xcb_window_t window, const Managed& m)
{
    std::printf("frame %x %d %d %d %d\n", window, m.frameX, m.frameY, m.width + extents.left + extents.right,
                m.height + extents.top + extents.bottom);
    std::fflush(stdout);
}

// Tells the window where it is on the screen, as ICCCM asks of a window manager that moved it.
void tellWhereItIs(xcb_window_t window, int x, int y, int width, int height)
{
    xcb_configure_notify_event_t event{};
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = window;
    event.window = window;
    event.x = std::int16_t(x);
    event.y = std::int16_t(y);
    event.width = std::uint16_t(width);
    event.height = std::uint16_t(height);
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
}

// The frame where it belongs, the window in it below the title bar, and the frame stated.
void placeFrame(xcb_window_t window, Managed& m)
{
    const std::uint32_t frameGeometry[] = {std::uint32_t(m.frameX), std::uint32_t(m.frameY),
                                           std::uint32_t(m.width + extents.left + extents.right),
                                           std::uint32_t(m.height + extents.top + extents.bottom)};
    xcb_configure_window(connection, m.frame,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         frameGeometry);
    const std::uint32_t inside[] = {std::uint32_t(extents.left), std::uint32_t(extents.top), std::uint32_t(m.width),
                                    std::uint32_t(m.height)};
    xcb_configure_window(connection, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         inside);
    const std::uint32_t stated[] = {std::uint32_t(extents.left), std::uint32_t(extents.right), std::uint32_t(extents.top),
                                    std::uint32_t(extents.bottom)};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atomNamed("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL,
                        32, 4, stated);
    tellWhereItIs(window, m.frameX + extents.left, m.frameY + extents.top, m.width, m.height);
    xcb_flush(connection);
    report(window, m);
}

// Where the frame goes for a window asked to be at (x, y).
void aimFrame(Managed& m, int x, int y)
{
    m.frameX = m.staticGravity ? x - extents.left : x;
    m.frameY = m.staticGravity ? y - extents.top : y;
}

void manage(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return;
    Managed m;
    m.width = geometry->width;
    m.height = geometry->height;
    m.staticGravity = asksStaticGravity(window);
    aimFrame(m, geometry->x, geometry->y);
    // The frame being made: around the window at its own place, the window at its corner.
    m.frame = xcb_generate_id(connection);
    const std::uint32_t frameValues[] = {screen->black_pixel,
                                         XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m.frame, screen->root, geometry->x, geometry->y,
                      std::uint16_t(m.width + extents.left + extents.right),
                      std::uint16_t(m.height + extents.top + extents.bottom), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, frameValues);
    std::free(geometry);
    xcb_reparent_window(connection, window, m.frame, 0, 0);
    xcb_map_window(connection, window);
    xcb_map_window(connection, m.frame);
    xcb_flush(connection);
    m.framedAt = Clock::now() + delay;
    managed[window] = m;
}

void configure(const xcb_configure_request_event_t& request)
{
    const auto found = managed.find(request.window);
    if (found == managed.end()) {  // not framed: as asked
        std::uint32_t values[7];
        int count = 0;
        const std::uint16_t mask = request.value_mask & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                                         XCB_CONFIG_WINDOW_HEIGHT);
        if (mask & XCB_CONFIG_WINDOW_X)
            values[count++] = std::uint32_t(request.x);
        if (mask & XCB_CONFIG_WINDOW_Y)
            values[count++] = std::uint32_t(request.y);
        if (mask & XCB_CONFIG_WINDOW_WIDTH)
            values[count++] = request.width;
        if (mask & XCB_CONFIG_WINDOW_HEIGHT)
            values[count++] = request.height;
        xcb_configure_window(connection, request.window, mask, values);
        xcb_flush(connection);
        return;
    }
    Managed& m = found->second;
    if (request.value_mask & XCB_CONFIG_WINDOW_WIDTH)
        m.width = request.width;
    if (request.value_mask & XCB_CONFIG_WINDOW_HEIGHT)
        m.height = request.height;
    const int frameX = m.frameX;
    const int frameY = m.frameY;
    aimFrame(m, (request.value_mask & XCB_CONFIG_WINDOW_X) ? request.x : frameX + (m.staticGravity ? extents.left : 0),
             (request.value_mask & XCB_CONFIG_WINDOW_Y) ? request.y : frameY + (m.staticGravity ? extents.top : 0));
    if (!m.framedAt) {
        placeFrame(request.window, m);
        return;
    }
    // A frame still being made keeps its place and grows or shrinks with the window.
    const std::uint32_t size[] = {std::uint32_t(m.width), std::uint32_t(m.height)};
    xcb_configure_window(connection, request.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    const std::uint32_t frameSize[] = {std::uint32_t(m.width + extents.left + extents.right),
                                       std::uint32_t(m.height + extents.top + extents.bottom)};
    xcb_configure_window(connection, m.frame, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, frameSize);
    xcb_flush(connection);
}

void forget(xcb_window_t window)
{
    const auto found = managed.find(window);
    if (found == managed.end())
        return;
    xcb_destroy_window(connection, found->second.frame);
    xcb_flush(connection);
    managed.erase(found);
}

// Frames each window whose time has come; the time until the next, if any.
std::optional<Clock::duration> frameThoseDue()
{
    std::optional<Clock::duration> next;
    for (auto& [window, m] : managed) {
        if (!m.framedAt)
            continue;
        const Clock::duration left = *m.framedAt - Clock::now();
        if (left <= Clock::duration::zero()) {
            m.framedAt.reset();
            placeFrame(window, m);
        } else if (!next || left < *next) {
            next = left;
        }
    }
    return next;
}

bool readArguments(int argc, char* argv[])
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--delay-ms")
            delay = std::chrono::milliseconds(std::atoi(argv[i + 1]));
        else if (name != "--extents" ||
                 std::sscanf(argv[i + 1], "%d,%d,%d,%d", &extents.left, &extents.right, &extents.top, &extents.bottom) != 4)
            return false;
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!readArguments(argc, argv)) {
        std::fprintf(stderr, "usage: %s [--delay-ms N] [--extents LEFT,RIGHT,TOP,BOTTOM]\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    screen = screens.data;

    const std::uint32_t rootEvents[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    if (xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, rootEvents))) {
        std::fprintf(stderr, "another window manager runs\n");
        std::free(error);
        return 1;
    }
    const xcb_atom_t supported[] = {atomNamed("_NET_FRAME_EXTENTS")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atomNamed("_NET_SUPPORTED"), XCB_ATOM_ATOM, 32,
                        1, supported);
    xcb_flush(connection);
    std::printf("ready\n");
    std::fflush(stdout);

    pollfd display{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!xcb_connection_has_error(connection)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                manage(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
                break;
            case XCB_CONFIGURE_REQUEST:
                configure(*reinterpret_cast<xcb_configure_request_event_t*>(event));
                break;
            case XCB_UNMAP_NOTIFY:
                if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->event != screen->root)
                    forget(reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window);
                break;
            case XCB_DESTROY_NOTIFY:
                forget(reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
                break;
            default:
                break;
            }
            std::free(event);
        }
        const std::optional<Clock::duration> next = frameThoseDue();
        const int timeout =
            next ? int(std::chrono::duration_cast<std::chrono::milliseconds>(*next).count()) + 1 : -1;
        ::poll(&display, 1, timeout);
    }
    return 0;
}
