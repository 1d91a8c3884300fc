#pragma once

// For tests of programs with windows on a virtual display of the test's own: what the display's
// screen shows, read back from the X server as another client would (the test's own Qt
// application may be on another display or none). Link with xcb.

#include <QImage>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tandrel {

// The whole first screen of `display`, or a null image when it cannot be read.
inline QImage displayPicture(const QString& display) {
    const QByteArray name = display.toLocal8Bit();
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(name.constData(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    if (!screen || screen->root_depth != 24)
        return {};
    const int width = screen->width_in_pixels, height = screen->height_in_pixels;
    const auto cookie = xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                      std::uint16_t(width), std::uint16_t(height), ~0U);
    std::unique_ptr<xcb_get_image_reply_t, void (*)(void*)> reply(
        xcb_get_image_reply(connection.get(), cookie, nullptr), std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) < width * height * 4)
        return {};
    // Depth 24 comes as 32-bit pixels, blue first: Qt's RGB32 on a little-endian machine.
    QImage picture(width, height, QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), data + std::size_t(y) * width * 4, std::size_t(width) * 4);
    return picture;
}

} // namespace tandrel
