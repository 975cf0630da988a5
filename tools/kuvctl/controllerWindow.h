#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// The controller's own window, which the agent follows by its title and ends itself without.
// The agent puts its video windows beneath the controller's window, inside its area, so the
// window is see-through like a class page with holes for the video: only its border and a
// strip at its bottom are drawn.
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

    static constexpr int borderWidth = 4;
    static constexpr int stripHeight = 28;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
