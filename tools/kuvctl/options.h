#pragma once

#include "controllerAddress.h"

#include <QRect>
#include <QString>
#include <QStringList>

// What the command line asks for.
struct Options
{
    enum class Outcome
    {
        run,
        help,  // message holds the help text for standard output
        error, // message holds the usage error for standard error
    };

    static constexpr quint16 defaultPort = controllerAddress::port;
    static constexpr int defaultConnectTimeoutMs = 30000;
    static constexpr quint16 defaultWebPort = 3080;

    quint16 port = defaultPort;
    QString scriptPath; // empty: commands come from standard input
    bool replyToHello = true;
    int imageChars = -1; // < 0: preview images printed whole
    bool showToken = false;
    int connectTimeoutMs = defaultConnectTimeoutMs;
    bool exitAfterScript = false;
    QString windowTitle; // empty: no controller window
    QRect windowGeometry{100, 100, 960, 540};
    QString imageFolder; // empty: preview pictures are not saved
    bool web = false;    // serve the web console on 127.0.0.1:webPort
    quint16 webPort = defaultWebPort;

    static Outcome parse(const QStringList& arguments, Options* options, QString* message);
};
