#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// The controller's own window, which the agent follows by its title: the meeting's windows are
// placed over it, and the agent ends itself when it is gone.
class ControllerWindow final : public QWidget
{
    Q_OBJECT
public:
    // geometry: the frame's top-left corner and the client area's size.
    ControllerWindow(const QString& title, const QRect& geometry);

    // Moves the frame's top-left corner and sizes the client area.
    void moveTo(const QRect& geometry);
    // Whether the window system has placed the window as moveTo asked.
    bool isAt(const QRect& geometry) const;
    // A picture of the whole screen the window is on, as a PNG file.
    bool saveScreenshot(const QString& path, QString* error) const;
};
