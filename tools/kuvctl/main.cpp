#include "controllerServer.h"
#include "controllerWindow.h"
#include "exitCodes.h"
#include "imageSaver.h"
#include "options.h"
#include "outputPrinter.h"
#include "scriptLine.h"
#include "scriptRunner.h"
#include "stdinSession.h"
#include "webConsole.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// How long a normal close may take before kuvctl exits anyway.
const int closeGraceMs = 2000;

void printError(const QString& text)
{
    std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv)
{
    // Only a controller window needs a display; without one kuvctl runs anywhere. The options
    // are read once the application object exists (their help names the program).
    bool windowAsked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        windowAsked = windowAsked || argument == "--window" || argument.startsWith("--window=");
    }
    std::unique_ptr<QCoreApplication> app;
    if (windowAsked) {
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("kuvctl"));

    Options options;
    QString message;
    const Options::Outcome outcome = Options::parse(QCoreApplication::arguments(), &options, &message);
    switch (outcome) {
    case Options::Outcome::help:
        std::fputs(qUtf8Printable(message), stdout);
        return exitSuccess;
    case Options::Outcome::error:
        printError(message);
        return exitUsageError;
    case Options::Outcome::run:
        break;
    }

    QVector<ScriptLine> lines;
    if (!options.scriptPath.isEmpty() &&
        !loadScript(options.scriptPath, options.connectTimeoutMs, &lines, &message)) {
        printError(QStringLiteral("kuvctl: %1: %2").arg(options.scriptPath, message));
        return exitUsageError;
    }
    if (options.windowTitle.isEmpty() && needsWindow(lines)) {
        printError(QStringLiteral("kuvctl: %1: moveWindow and screenshot lines need --window")
                       .arg(options.scriptPath));
        return exitUsageError;
    }

    OutputPrinter printer(stdout, options.imageChars, options.showToken);
    ControllerServer server(printer, options.replyToHello);
    std::unique_ptr<ImageSaver> imageSaver;
    if (!options.imageFolder.isEmpty()) {
        imageSaver = std::make_unique<ImageSaver>(options.imageFolder, printer);
        if (!imageSaver->prepare(&message)) {
            printError(QStringLiteral("kuvctl: --save-images: %1").arg(message));
            return exitUsageError;
        }
        QObject::connect(&server, &ControllerServer::messageReceived, app.get(),
                         [&imageSaver](const QJsonObject& msg) { imageSaver->onMessage(msg); });
    }
    std::unique_ptr<ControllerWindow> window;
    if (!options.windowTitle.isEmpty()) {
        window = std::make_unique<ControllerWindow>(options.windowTitle, options.windowGeometry);
    }
    if (!server.listen(options.port, &message)) {
        printError(
            QStringLiteral("kuvctl: cannot listen on 127.0.0.1:%1: %2").arg(options.port).arg(message));
        return exitListenFailed;
    }
    printer.printEvent(QStringLiteral("listening"), {{QStringLiteral("port"), server.port()}});
    std::unique_ptr<WebConsole> console;
    if (options.web) {
        console = std::make_unique<WebConsole>(server, window.get(), SecretFilter::forAgentSettings(),
                                               options.connectTimeoutMs);
        if (!console->listen(options.webPort, &message)) {
            printError(QStringLiteral("kuvctl: cannot serve the web console on 127.0.0.1:%1: %2")
                           .arg(options.webPort)
                           .arg(message));
            return exitListenFailed;
        }
        printer.printEvent(QStringLiteral("webConsole"), {{QStringLiteral("url"), console->url()}});
        printError(QStringLiteral("kuvctl: web console at %1").arg(console->url()));
    }

    // The last command sent may still be on its way: close the link normally and let the
    // agent see the close before the process ends.
    bool finishing = false;
    auto finish = [&](int exitCode) {
        if (finishing) {
            return;
        }
        finishing = true;
        if (!server.isAgentConnected()) {
            QCoreApplication::exit(exitCode);
            return;
        }
        QObject::connect(&server, &ControllerServer::agentDisconnected, app.get(),
                         [exitCode] { QCoreApplication::exit(exitCode); });
        QTimer::singleShot(closeGraceMs, app.get(), [exitCode] { QCoreApplication::exit(exitCode); });
        server.closeAgent();
    };

    std::unique_ptr<ScriptRunner> runner;
    std::unique_ptr<StdinSession> session;
    if (options.scriptPath.isEmpty()) {
        session = std::make_unique<StdinSession>(server, options.exitAfterScript);
        QObject::connect(session.get(), &StdinSession::finished, app.get(), finish);
        QTimer::singleShot(0, session.get(), &StdinSession::start);
    } else {
        runner = std::make_unique<ScriptRunner>(server, window.get(), lines, options.scriptPath,
                                                options.showToken);
        QObject::connect(runner.get(), &ScriptRunner::finished, app.get(), [&](int exitCode) {
            printer.printEvent(exitCode == exitSuccess ? QStringLiteral("scriptPassed")
                                                       : QStringLiteral("scriptFailed"));
            if (exitCode != exitSuccess || options.exitAfterScript) {
                finish(exitCode);
            }
        });
        QTimer::singleShot(0, runner.get(), &ScriptRunner::start);
    }
    return QCoreApplication::exec();
}
