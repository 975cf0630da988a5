#include "simCanvas.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The simulated SDK's own connection to the X server, opened on first use on the thread that
// runs the event loop.
struct XServer
{
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    std::uint32_t maxRequestBytes = 0;

    XServer()
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
            QGuiApplication::platformName() != QLatin1String("xcb")) {
            return;
        }
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            connection = nullptr;
            return;
        }
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        maxRequestBytes = xcb_get_maximum_request_length(connection) * 4;
    }

    // Errors of requests on windows that their parent took with it are of no interest; they
    // are read and dropped so that they do not pile up.
    void dropEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            std::free(event);
        }
    }
};

XServer& xServer()
{
    static XServer server;
    return server;
}

int widthOf(const KUVSDK::Rect& area)
{
    return std::max(1, area.right - area.left);
}

int heightOf(const KUVSDK::Rect& area)
{
    return std::max(1, area.bottom - area.top);
}

} // namespace

struct SimCanvas::Surface
{
    xcb_window_t window = 0;
};

SimCanvas::SimCanvas(KUVSDK::WindowHandle parent, const KUVSDK::Rect& area)
{
    XServer& x = xServer();
    if (!x.connection || !parent) {
        return;
    }
    surface = std::make_unique<Surface>();
    const xcb_window_t window = xcb_generate_id(x.connection);
    surface->window = window;
    const std::uint32_t values[] = {x.screen->black_pixel, x.screen->black_pixel, x.screen->default_colormap};
    xcb_create_window(x.connection, x.screen->root_depth, window,
                      static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(parent)),
                      static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top),
                      static_cast<std::uint16_t>(widthOf(area)), static_cast<std::uint16_t>(heightOf(area)),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values);
    xcb_flush(x.connection);
}

SimCanvas::~SimCanvas()
{
    XServer& x = xServer();
    if (surface) {
        xcb_destroy_window(x.connection, surface->window);
        xcb_flush(x.connection);
        x.dropEvents();
    }
}

void SimCanvas::setArea(const KUVSDK::Rect& area)
{
    if (!surface) {
        return;
    }
    XServer& x = xServer();
    const std::uint32_t values[] = {
        static_cast<std::uint32_t>(area.left), static_cast<std::uint32_t>(area.top),
        static_cast<std::uint32_t>(widthOf(area)), static_cast<std::uint32_t>(heightOf(area))};
    xcb_configure_window(x.connection, surface->window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(x.connection);
}

void SimCanvas::setShown(bool shown)
{
    if (!surface) {
        return;
    }
    XServer& x = xServer();
    if (shown) {
        xcb_map_window(x.connection, surface->window);
    } else {
        xcb_unmap_window(x.connection, surface->window);
    }
    xcb_flush(x.connection);
}

void SimCanvas::draw(const QImage& picture, int x0, int y0)
{
    if (!surface || picture.isNull()) {
        return;
    }
    XServer& x = xServer();
    const xcb_window_t window = surface->window;
    // 32 bits per pixel in the server's byte order, as ZPixmap wants for a 24-bit screen.
    const QImage image =
        picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const int stride = image.bytesPerLine();
    // A request may not exceed the server's limit: send the picture in bands of rows.
    const int rowsPerRequest = std::max(1, static_cast<int>((x.maxRequestBytes - 64) / stride));
    xcb_gcontext_t gc = xcb_generate_id(x.connection);
    xcb_create_gc(x.connection, gc, window, 0, nullptr);
    for (int row = 0; row < image.height(); row += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, image.height() - row);
        xcb_put_image(x.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc,
                      static_cast<std::uint16_t>(image.width()), static_cast<std::uint16_t>(rows),
                      static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0 + row), 0,
                      x.screen->root_depth, static_cast<std::uint32_t>(stride * rows),
                      image.constScanLine(row));
    }
    xcb_free_gc(x.connection, gc);
    xcb_flush(x.connection);
    x.dropEvents();
}
