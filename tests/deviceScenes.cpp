/*
 * Supplies the JSON that device cases feed in and compare with, the window they put on screen and
 * the means to judge preview pictures. A Base64 text becomes an image in decode(), and a series of
 * such images goes to changesBetween(), which tells a moving preview from a still one.
 */
#include "deviceScenes.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QRegion>

const char* const devicesScenario = R"({"devices": {
    "cameras": [{"id": "cam-a", "name": "Camera A"}, {"id": "cam-b", "name": "Camera B"}],
    "microphones": [{"id": "mic-a", "name": "Mic A"}, {"id": "mic-b", "name": "Mic B"}],
    "speakers": [{"id": "spk-a", "name": "Speaker A"}, {"id": "spk-b", "name": "Speaker B"}]}})";

QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonObject errInfo(int code, const char* errMsg, const char* errFunction)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("errInfo")},
                       {QStringLiteral("errCode"), code},
                       {QStringLiteral("errMsg"), QString::fromUtf8(errMsg)},
                       {QStringLiteral("errFunction"), QString::fromUtf8(errFunction)}};
}

bool hasX11Display()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

Picture decode(const QString& base64)
{
    Picture picture;
    const QByteArray text = base64.toLatin1();
    const QByteArray bytes = QByteArray::fromBase64(text, QByteArray::AbortOnBase64DecodingErrors);
    // toBase64() writes the one standard form with "=" padding, so text that decodes but lacks the
    // padding differs here and is refused.
    if (bytes.isEmpty() || bytes.toBase64() != text || !bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return picture;
    }
    picture.valid = picture.image.loadFromData(bytes, "PNG");
    return picture;
}

ControllerWindow::ControllerWindow(const QString& title)
{
    const int width = 640;
    const int height = 360;
    setWindowTitle(title);
    setWindowFlags(Qt::FramelessWindowHint);
    setGeometry(300, 200, width, height);
    // With these sizes the hole covers x 426 to 639 and y 120 to 239, touching the right edge.
    setMask(QRegion(0, 0, width, height) - QRegion(width - 214, 120, 214, 120));
    setStyleSheet(QStringLiteral("background: white"));
}

int changesBetween(const std::vector<QImage>& images)
{
    int changes = 0;
    // Starts at the second picture: none or one gives 0, and A, A, B, A gives 2.
    for (std::size_t i = 1; i < images.size(); ++i) {
        changes += images[i] != images[i - 1] ? 1 : 0;
    }
    return changes;
}
