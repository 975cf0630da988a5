/*
 * Draws a moving test picture into a child window of a window handle the caller gives. open()
 * finds or wraps the parent window, then creates and shows the child, whose timer asks for a
 * repaint on each tick. paintEvent() works out the whole picture from the elapsed time and the
 * current settings, so the setters only store values and the next tick shows them. The window is a
 * QObject child of its parent and dies with it, which discard() relies on.
 */
#include "simPreviewWindow.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QTimerEvent>
#include <QWindow>

namespace {

// Faster than any capture of the picture, so two captures never see the same frame.
const int framePeriodMs = 15;

QWindow* ownWindow(WId id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        // handle() first: winId() would create a native window for every window asked.
        if (window->handle() && window->winId() == id) {
            return window;
        }
    }
    return nullptr;
}

} // namespace

SimPreviewWindow* SimPreviewWindow::open(WId parent, const QRect& area)
{
    // Windows need a QGuiApplication; with a plain QCoreApplication, or none at all, the cast
    // gives null.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || parent == 0) {
        return nullptr;
    }
    QWindow* foreignParent = nullptr;
    // A window of this process is used directly, so a wrapper is made, and later deleted, only for
    // a foreign handle.
    QWindow* host = ownWindow(parent);
    if (!host) {
        foreignParent = QWindow::fromWinId(parent);
        host = foreignParent;
    }
    if (!host) {
        return nullptr;
    }
    SimPreviewWindow* window = new SimPreviewWindow(host, foreignParent, area);
    window->setGeometry(area);
    window->show();
    return window;
}

SimPreviewWindow::SimPreviewWindow(QWindow* parent, QWindow* foreignParent, const QRect& area)
    : foreign(foreignParent), area(area)
{
    setParent(parent);
    setFlags(Qt::FramelessWindowHint);
    clock.start();
    frameTimer.start(framePeriodMs, Qt::PreciseTimer, this);
}

void SimPreviewWindow::discard()
{
    // Deleting the wrapper also deletes this window, its child, so no member may be touched
    // afterwards. A parent found by ownWindow() belongs to the caller and must survive, so then
    // only this window goes.
    if (foreign) {
        delete foreign.data();
    } else {
        delete this;
    }
}

void SimPreviewWindow::setDeviceName(const QString& name)
{
    deviceName = name;
}

void SimPreviewWindow::setMirrored(bool value)
{
    mirrored = value;
}

void SimPreviewWindow::setQuarterTurns(unsigned int value)
{
    quarterTurns = value % 4;
}

void SimPreviewWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == frameTimer.timerId()) {
        // The caller may size its window after handing it over; the picture stays inside it.
        const QSize inside = area.size().boundedTo(parent() ? parent()->size() : area.size());
        if (size() != inside) {
            resize(inside);
        }
        update();
    } else {
        QRasterWindow::timerEvent(event);
    }
}

void SimPreviewWindow::paintEvent(QPaintEvent*)
{
    const qint64 ms = clock.elapsed();
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, w, h), QColor::fromHsv(static_cast<int>((ms / 20) % 360), 90, 70));

    // The camera's own picture, turned and mirrored as the settings say.
    painter.save();
    painter.translate(w / 2.0, h / 2.0);
    // The transform set last acts first on what is drawn: the picture is mirrored, then turned,
    // then moved to the centre.
    painter.rotate(90.0 * quarterTurns);
    if (mirrored) {
        painter.scale(-1.0, 1.0);
    }
    // A quarter turn swaps width and height; a square of the longer side covers the window either
    // way.
    const int side = qMax(w, h);
    const int stripe = 16;
    const int shift = static_cast<int>((ms / 10) % (2 * stripe));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    for (int x = -side - 2 * stripe + shift; x < side; x += 2 * stripe) {
        const QPointF band[] = {{x * 1.0, -side / 2.0},
                                {x + stripe * 1.0, -side / 2.0},
                                {x + stripe + side / 2.0, side / 2.0},
                                {x + side / 2.0, side / 2.0}};
        painter.drawPolygon(band, 4);
    }
    // At least 1, because the next line takes a remainder by it. The dot runs to and fro: with w =
    // 324, travel is 300 and a dot value of 450 is drawn at 600 - 450 = 150.
    const int travel = qMax(1, w - 24);
    const int dot = static_cast<int>((ms / 5) % (2 * travel));
    painter.setBrush(QColor(240, 200, 40));
    painter.drawEllipse(QRect(-w / 2 + (dot < travel ? dot : 2 * travel - dot), -h / 2 + 4, 20, 20));
    painter.restore();

    // Drawn after restore(), so the name and the clock stay upright and readable whatever the
    // settings.
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(qMax(10, h / 9));
    painter.setFont(font);
    const QRect text(4, 0, w - 8, h - 4);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, deviceName);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")));
}
