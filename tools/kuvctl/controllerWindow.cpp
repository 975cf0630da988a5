#include "controllerWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

ControllerWindow::ControllerWindow(const QString& title, const QRect& geometry)
{
    setWindowTitle(title);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x2b, 0x3a, 0x4a));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    auto* label = new QLabel(QStringLiteral("%1 (kuvctl)").arg(title), this);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    layout->addWidget(label);
    moveTo(geometry);
    show();
}

void ControllerWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMask(QRegion(rect()) - QRegion(rect().adjusted(borderWidth, borderWidth, -borderWidth, -stripHeight)));
}

void ControllerWindow::moveTo(const QRect& geometry)
{
    move(geometry.topLeft());
    resize(geometry.size());
}

bool ControllerWindow::isAt(const QRect& geometry) const
{
    return isVisible() && pos() == geometry.topLeft() && size() == geometry.size();
}

bool ControllerWindow::saveScreenshot(const QString& path, QString* error) const
{
    QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        *error = QStringLiteral("no screen to take a picture of");
        return false;
    }
    // As --save-images does, the folder is made when it is missing.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull() || !picture.save(path, "PNG")) {
        *error = QStringLiteral("cannot write the screenshot %1").arg(path);
        return false;
    }
    return true;
}
