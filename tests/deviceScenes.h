#pragma once

// What the device suites share: the simulated devices, the expected error report, and the
// controller's window and preview pictures on a real display.

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <vector>

// Two devices of each kind.
extern const char* const devicesScenario;

QJsonObject objectOf(const char* json);
QJsonObject errInfo(int code, const char* errMsg, const char* errFunction);

bool hasX11Display();

struct Picture
{
    QImage image;
    bool valid = false;
};

// A complete PNG in standard Base64 without prefix or line breaks.
Picture decode(const QString& base64);

// The controller's window: borderless, with the corner where the preview lies cut out of it,
// as a page leaves room for the preview that lies beneath it.
class ControllerWindow final : public QWidget
{
public:
    explicit ControllerWindow(const QString& title);
};

// How many successive pairs of pictures differ in their pixels.
int changesBetween(const std::vector<QImage>& images);
