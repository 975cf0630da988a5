#include "options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <climits>

namespace {

const char* const helpDetails = R"(
kuvctl plays the controller's side of the agent's link: it listens for the agent's WebSocket
connection on 127.0.0.1, answers its heartbeat, prints every message and sends commands.

Output (standard output), one JSON object per line:
  {"time":"<local time>","kuvctl":"listening","port":N}       always the first line
  {"time":...,"kuvctl":"connected","peer":"127.0.0.1:P"}      the agent connected
  {"time":...,"kuvctl":"disconnected","closeCode":C,...}      its connection ended
  {"time":...,"dir":"recv","msg":{...}}                       a message from the agent
  {"time":...,"dir":"send","msg":{...}}                       a message to the agent
  {"time":...,"dir":"recv","raw":"..."}                       a text that is not a JSON object
One agent at a time: a newer connection replaces the older one. Each "hello" from the agent
is answered with {"type":"hello"}; without that the agent reopens its link after 10 s.

Without --script, each line of standard input is sent to the agent as it is (blank lines and
lines starting with # are skipped); lines typed before the agent connects are sent once it
does. kuvctl keeps running after the end of input unless --exit-after-script is given.

Script files hold one JSON object per line; blank lines and lines starting with # are
skipped. The lines run in order:
  {"send": {...}}                      send the command object to the agent
  {"expect": {...}, "timeout": MS}     wait for a message that holds the given fields
                                       (default timeout 15000 ms)
  {"expectNone": {...}, "for": MS}     fail if such a message arrives within MS
                                       (default 2000 ms)
  {"sleep": MS}                        wait MS milliseconds
  {"waitConnected": MS}                wait up to MS for the agent to connect
  {"expectClosed": MS}                 wait up to MS until the agent's connection ends
  {"moveWindow": {"x": X, "y": Y, "width": W, "height": H}}
                                       move and size the controller's window (--window)
                                       and wait up to 5000 ms until it is there; send
                                       "moveOrResizeWnd" after it to tell the agent
  {"screenshot": "FILE.png"}           save a picture of the screen (needs --window)
  {"step": "NAME"}                     a step begins; when it ends (at the next step or the
                                       script's end) standard error gets one line
                                       "kuvctl: step N passed: NAME: <reports it got>",
                                       or "... FAILED ..." before the failure report
Matching: a message matches when it holds every given field with an equal value; objects
are compared as subsets at every depth, arrays and other values must be equal. Each expect
looks only at messages that arrived after the one the previous expect matched, so a message
is never matched twice and expects match in order; expectNone also looks at messages not yet
matched. A waitConnected with the --connect-timeout is run before the first send unless the
script has a waitConnected of its own before it. The script fails at once when a send finds
no agent connected.

The web console (--web [PORT], default 3080; 0 picks a free port, named by a
{"kuvctl":"webConsole","url":...} line after the first) is a page at http://127.0.0.1:PORT/
that shows the link live: its state and heartbeats, every message both ways (filter by type,
search), the start-up chain, the roster and pop-up users, the preview, the share dialog and the
recording; it sends any command from a form, plays a script file and saves the session as a
script that --script replays. It answers only its own address: requests from other pages or
hosts are refused, and the login token and the application secret never reach it.

The controller's window (--window TITLE) is what the agent follows by the "wndName" of
"initAndLogin" and "joinMeeting": it places the meeting's windows over it and ends itself
when it is gone. The agent's video windows lie beneath it, so it is see-through but for its
border and a strip at its bottom. kuvctl then needs an X display and closes the window when
it exits.

Exit codes: 0 the script passed, 1 an expectation failed or timed out (the failing line and
the messages that did arrive go to standard error), 2 bad options or a bad script line (the
whole script is checked before it starts), 3 the port could not be opened.

Examples:
  kuvctl                                   listen on 3008, type commands, watch messages
  kuvctl --script examples/login.jsonl     log in, check the reports, quit the agent
  kuvctl --port 0 --no-hello-reply         any free port; let the agent's heartbeat expire
  echo '{"type":"quitKuv"}' | kuvctl --exit-after-script
  kuvctl --image-chars 40 | grep statusCb
  kuvctl --web                             the same, and the console at http://127.0.0.1:3080/
  kuvctl --window "KUV Classroom" --window-geometry 960x540+100+100 \
         --save-images pictures --script examples/class.jsonl
)";

// Where the example scripts are: beside an installed kuvctl, else where the package puts them.
QString examplesText()
{
    const QString installed = QDir::cleanPath(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KUVCTL_EXAMPLES_RELATIVE)));
    if (QFileInfo(installed).isDir()) {
        return QStringLiteral(
                   "\nThe example scripts (*.jsonl) and scenarios (scenarios/, recorder/) are in\n  %1\n")
            .arg(installed);
    }
    return QStringLiteral(
               "\nThe example scripts (*.jsonl) and scenarios (scenarios/, recorder/) are in examples/\n"
               "of the source tree; the Debian package installs them in\n  %1\n")
        .arg(QStringLiteral(KUVCTL_PACKAGE_EXAMPLES_DIR));
}

bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int min, int max,
                int* value, QString* message)
{
    if (!parser.isSet(option)) {
        return true;
    }
    bool ok = false;
    const int number = parser.value(option).toInt(&ok);
    if (!ok || number < min || number > max) {
        *message = QStringLiteral("kuvctl: --%1 needs a number from %2 to %3, not \"%4\"")
                       .arg(option.names().constFirst())
                       .arg(min)
                       .arg(max)
                       .arg(parser.value(option));
        return false;
    }
    *value = number;
    return true;
}

// --web takes its port only when one follows: "--web" alone, or before another option, means
// the default port.
QStringList withWebPort(const QStringList& arguments)
{
    QStringList result;
    for (int i = 0; i < arguments.size(); ++i) {
        result.append(arguments.at(i));
        const bool portFollows =
            i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1Char('-'));
        if (i > 0 && arguments.at(i) == QLatin1String("--web") && !portFollows) {
            result.last() = QStringLiteral("--web=%1").arg(Options::defaultWebPort);
        }
    }
    return result;
}

} // namespace

Options::Outcome Options::parse(const QStringList& arguments, Options* options, QString* message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reference controller for the KUV agent's link, for people and test scripts."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("Port to listen on (default %1; 0 picks a free one).").arg(defaultPort),
        QStringLiteral("N"));
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("Run the script FILE instead of reading commands "
                                                         "from standard input."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption noHelloOption(QStringLiteral("no-hello-reply"),
                                           QStringLiteral("Do not answer the agent's \"hello\"."));
    const QCommandLineOption imageOption(
        QStringLiteral("image-chars"),
        QStringLiteral("Print at most N characters of each \"imageBase64Str\" "
                       "picture (default: whole)."),
        QStringLiteral("N"));
    const QCommandLineOption tokenOption(
        QStringLiteral("show-token"), QStringLiteral("Print the token of a sent \"initAndLogin\" instead of "
                                                     "***."));
    const QCommandLineOption connectOption(QStringLiteral("connect-timeout"),
                                           QStringLiteral("How long a script waits for the agent before its "
                                                          "first send (default 30000)."),
                                           QStringLiteral("MS"));
    const QCommandLineOption exitOption(QStringLiteral("exit-after-script"),
                                        QStringLiteral("Exit when the script has passed (the default with "
                                                       "--script), or, without one, once the end of "
                                                       "input has been sent."));
    const QCommandLineOption stayOption(QStringLiteral("stay"),
                                        QStringLiteral("Keep listening and printing after the script has "
                                                       "passed."));
    const QCommandLineOption windowOption(
        QStringLiteral("window"),
        QStringLiteral("Open the controller's window with this title (needs a "
                       "display)."),
        QStringLiteral("TITLE"));
    const QCommandLineOption geometryOption(
        QStringLiteral("window-geometry"),
        QStringLiteral("Size and place of that window, as WIDTHxHEIGHT+X+Y "
                       "(default 960x540+100+100)."),
        QStringLiteral("GEOMETRY"));
    const QCommandLineOption imagesOption(
        QStringLiteral("save-images"),
        QStringLiteral("Save each \"imageBase64Str\" picture as DIR/image-NNNN.png."), QStringLiteral("DIR"));
    const QCommandLineOption webOption(
        QStringLiteral("web"),
        QStringLiteral("Serve the live console at http://127.0.0.1:PORT/ (default %1; 0 picks a free one).")
            .arg(defaultWebPort),
        QStringLiteral("PORT"));
    parser.addOptions({helpOption, portOption, scriptOption, noHelloOption, imageOption, tokenOption,
                       connectOption, exitOption, stayOption, windowOption, geometryOption, imagesOption,
                       webOption});

    if (!parser.parse(withWebPort(arguments))) {
        *message = QStringLiteral("kuvctl: %1 (see --help)").arg(parser.errorText());
        return Outcome::error;
    }
    if (parser.isSet(helpOption)) {
        *message = parser.helpText() + QString::fromUtf8(helpDetails) + examplesText();
        return Outcome::help;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("kuvctl: unexpected argument \"%1\" (see --help)")
                       .arg(parser.positionalArguments().constFirst());
        return Outcome::error;
    }
    if (parser.isSet(exitOption) && parser.isSet(stayOption)) {
        *message = QStringLiteral("kuvctl: --exit-after-script and --stay exclude each other");
        return Outcome::error;
    }

    Options result;
    int port = result.port;
    if (!readNumber(parser, portOption, 0, 65535, &port, message) ||
        !readNumber(parser, imageOption, 0, INT_MAX, &result.imageChars, message) ||
        !readNumber(parser, connectOption, 0, INT_MAX, &result.connectTimeoutMs, message)) {
        return Outcome::error;
    }
    result.port = static_cast<quint16>(port);
    result.scriptPath = parser.value(scriptOption);
    if (parser.isSet(scriptOption) && result.scriptPath.isEmpty()) {
        *message = QStringLiteral("kuvctl: --script needs a file name");
        return Outcome::error;
    }
    result.windowTitle = parser.value(windowOption);
    if (parser.isSet(windowOption) && result.windowTitle.isEmpty()) {
        *message = QStringLiteral("kuvctl: --window needs a title");
        return Outcome::error;
    }
    if (parser.isSet(geometryOption)) {
        const auto match =
            QRegularExpression(
                QStringLiteral("^([1-9]\\d{0,4})x([1-9]\\d{0,4})([+-]\\d{1,5})([+-]\\d{1,5})$"))
                .match(parser.value(geometryOption));
        if (!match.hasMatch() || result.windowTitle.isEmpty()) {
            *message =
                QStringLiteral("kuvctl: --window-geometry needs --window and WIDTHxHEIGHT+X+Y, not \"%1\"")
                    .arg(parser.value(geometryOption));
            return Outcome::error;
        }
        result.windowGeometry = QRect(match.captured(3).toInt(), match.captured(4).toInt(),
                                      match.captured(1).toInt(), match.captured(2).toInt());
    }
    result.imageFolder = parser.value(imagesOption);
    if (parser.isSet(imagesOption) && result.imageFolder.isEmpty()) {
        *message = QStringLiteral("kuvctl: --save-images needs a folder");
        return Outcome::error;
    }
    result.web = parser.isSet(webOption);
    int webPort = result.webPort;
    if (!readNumber(parser, webOption, 0, 65535, &webPort, message)) {
        return Outcome::error;
    }
    result.webPort = static_cast<quint16>(webPort);
    result.replyToHello = !parser.isSet(noHelloOption);
    result.showToken = parser.isSet(tokenOption);
    result.exitAfterScript =
        parser.isSet(exitOption) || (!result.scriptPath.isEmpty() && !parser.isSet(stayOption));
    *options = result;
    return Outcome::run;
}
