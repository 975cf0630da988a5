#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QWindow>

#include <atomic>

class QScreen;

// The preview capture: grabs the preview window's picture through the primary screen, encodes
// it as PNG and Base64, and hands the text to the GUI thread through a queued signal, pausing
// 50 ms between pictures. It touches nothing but the screen and its own flags.
class PixmapThread final : public QThread
{
    Q_OBJECT
public:
    PixmapThread() = default;

    // Before start; the window is not changed afterwards.
    void setWindowId(WId id) { windowId = id; }
    void setPaused(bool value) { paused = value; }
    bool isPaused() const { return paused; }
    // Ends the thread after its current pass.
    void stop() { running = false; }

    // The steps of one pass, also measured by the stream benchmark.
    static QPixmap grab(QScreen* screen, WId window);
    // PNG at the default quality; empty when the picture is. Taken by value so that the
    // pixels are not shared when their format is read differently.
    static QByteArray toPng(QPixmap picture);

signals:
    void sendPicBase64Str(QString strPath);

protected:
    void run() override;

private:
    std::atomic<bool> running{true};
    WId windowId = 0;
    std::atomic<bool> paused{false};

    Q_DISABLE_COPY(PixmapThread)
};
