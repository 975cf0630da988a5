/*
 * Steps through a parsed script as a state machine on the event loop. runLines starts lines until
 * one has to wait; a message, a connection change, the window check or the timer then calls
 * lineDone, which moves on, or fail, which reports and ends the run. The state is current, waiting
 * and done, and the slots check it because signals may come at any moment. Messages no expect has
 * consumed are kept, so that a reply arriving before its expect line starts still counts. Named
 * steps collect message summaries for a progress line on standard error.
 */
#include "scriptRunner.h"

#include "codeNotes.h"
#include "controllerServer.h"
#include "controllerWindow.h"
#include "exitCodes.h"
#include "jsonMatch.h"
#include "tokenMask.h"

#include <QHash>
#include <QJsonArray>
#include <QTimer>

#include <cstdio>

namespace {

// Enough to see what went wrong without flooding the terminal with heartbeats or images.
const int maxShownMessages = 30;
// Counted in characters of the compact JSON, for one message of a failure report.
const int maxShownChars = 400;
const int windowCheckMs = 20;

// Size first, then position: QRect(100, 100, 960, 540) gives "960x540+100+100".
QString rectText(const QRect& rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

QString shortJson(const QJsonObject& msg)
{
    const QString text = QString::fromUtf8(compactJson(msg));
    return text.size() <= maxShownChars ? text : text.left(maxShownChars) + QStringLiteral("...");
}

// What a progress line tells of a message: its type and the members that tell its kind apart.
QString summaryOf(const QJsonObject& msg)
{
    const QString type = msg.value(QStringLiteral("type")).toString();
    // A missing member or one that is no number reads as 0.
    const auto number = [&msg](const char* key) {
        return QString::number(msg.value(QLatin1String(key)).toInt());
    };
    if (type == QLatin1String("statusCb")) {
        return QStringLiteral("%1 %2").arg(msg.value(QStringLiteral("status")).toString(), number("code"));
    }
    if (type == QLatin1String("errInfo")) {
        return QStringLiteral("errInfo %1 %2")
            .arg(msg.value(QStringLiteral("errFunction")).toString(), number("errCode"));
    }
    if (type == QLatin1String("mediaStatus")) {
        return QStringLiteral("mediaStatus audio %1 video %2").arg(number("audio"), number("video"));
    }
    if (type == QLatin1String("showUser") || type == QLatin1String("showShareDlg")) {
        return QStringLiteral("%1 %2 %3")
            .arg(type, msg.value(QStringLiteral("phone")).toString(),
                 msg.value(QStringLiteral("show")).toBool() ? QStringLiteral("shown")
                                                            : QStringLiteral("hidden"));
    }
    if (type == QLatin1String("startRecordIsSuc")) {
        return QStringLiteral("startRecordIsSuc %1")
            .arg(msg.value(QStringLiteral("isSuc")).toBool() ? QStringLiteral("true")
                                                             : QStringLiteral("false"));
    }
    if (type == QLatin1String("showUsers") || type == QLatin1String("popUsers")) {
        QStringList shown;
        for (const QJsonValue& entry : msg.value(QStringLiteral("data")).toArray()) {
            const QJsonObject user = entry.toObject();
            shown.append(
                user.value(QStringLiteral("phone")).toString() +
                (user.value(QStringLiteral("show")).toBool() ? QString() : QStringLiteral("(hidden)")));
        }
        return QStringLiteral("%1 [%2]").arg(type, shown.join(QLatin1Char(' ')));
    }
    return type;
}

// The summaries in order of first arrival, repeated ones counted.
QString joinCounted(const QStringList& summaries)
{
    // QHash has no dependable order, so this list keeps the order of arrival. The summaries a, b,
    // a give "a x2, b".
    QStringList order;
    QHash<QString, int> counts;
    for (const QString& summary : summaries) {
        // operator[] adds a missing summary with count 0, so the test is true at its first arrival
        // and not again.
        if (counts[summary]++ == 0) {
            order.append(summary);
        }
    }
    QStringList parts;
    for (const QString& summary : order) {
        parts.append(counts.value(summary) > 1
                         ? QStringLiteral("%1 x%2").arg(summary).arg(counts.value(summary))
                         : summary);
    }
    return parts.isEmpty() ? QStringLiteral("(no reports)") : parts.join(QStringLiteral(", "));
}

} // namespace

ScriptRunner::ScriptRunner(ControllerServer& server, ControllerWindow* window,
                           const QVector<ScriptLine>& lines, const QString& scriptName, bool showToken,
                           QObject* parent)
    : QObject(parent), server(server), window(window), lines(lines), scriptName(scriptName),
      showToken(showToken)
{
    windowCheck.setInterval(windowCheckMs);
    connect(&windowCheck, &QTimer::timeout, this, &ScriptRunner::onWindowCheck);
    timer.setSingleShot(true);
    // Qt's default coarse timers may be off by about 5 percent, which would show in long sleeps
    // and timeouts.
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &ScriptRunner::onTimeout);
    connect(&server, &ControllerServer::messageReceived, this, &ScriptRunner::onMessageReceived);
    connect(&server, &ControllerServer::agentConnected, this, &ScriptRunner::onAgentConnected);
    connect(&server, &ControllerServer::agentDisconnected, this, &ScriptRunner::onAgentDisconnected);
}

void ScriptRunner::start()
{
    // Running starts inside this call. A script that never has to wait, an empty one included,
    // emits finished before start returns, so the receiver has to be connected beforehand.
    current = 0;
    runLines();
}

void ScriptRunner::runLines()
{
    while (!done && !waiting) {
        if (current >= lines.size()) {
            // Set before the signal, so that messages and timeouts coming later are ignored.
            done = true;
            endStep(true);
            emit finished(exitSuccess);
            return;
        }
        // True means the line is complete. False means it either failed, in which case fail has
        // set done, or has to wait for an event; done tells the two apart.
        if (startLine(lines.at(current))) {
            ++current;
        } else if (!done) {
            waiting = true;
        }
    }
}

bool ScriptRunner::startLine(const ScriptLine& line)
{
    // A case that returns true has finished its line, one that calls fail has ended the script,
    // and one that breaks out goes on to start the timer with the line's ms.
    switch (line.kind) {
    case ScriptLine::Kind::send:
        if (!server.sendObject(line.fields)) {
            fail(QStringLiteral("no agent connected to send to"));
            return false;
        }
        return true;
    case ScriptLine::Kind::expect: {
        const int index = findUnconsumed(line.fields);
        if (index >= 0) {
            // The match and everything before it are used up. With A, B and C kept, an expect for
            // B leaves C, and a later expect for A needs a new A. Script lines must therefore
            // follow the order in which the messages arrive.
            unconsumed.remove(0, index + 1);
            return true;
        }
        break;
    }
    case ScriptLine::Kind::sleep:
        break;
    case ScriptLine::Kind::waitConnected:
        if (server.isAgentConnected()) {
            return true;
        }
        break;
    case ScriptLine::Kind::expectClosed:
        if (!server.isAgentConnected()) {
            return true;
        }
        break;
    case ScriptLine::Kind::expectNone: {
        // Messages that came before this line, but after the last match, count as well. The search
        // removes nothing, so a later expect can still find them.
        const int index = findUnconsumed(line.fields);
        if (index >= 0) {
            fail(QStringLiteral("a message it forbids has arrived"), {unconsumed.at(index)});
            return false;
        }
        break;
    }
    case ScriptLine::Kind::moveWindow:
        if (window == nullptr) {
            fail(QStringLiteral("no controller window: start kuvctl with --window"));
            return false;
        }
        window->moveTo(line.rect);
        // The window may be in place already; otherwise windowCheck looks again every 20 ms until
        // it is there or the timer runs out.
        if (window->isAt(line.rect)) {
            return true;
        }
        windowCheck.start();
        break;
    case ScriptLine::Kind::step:
        // Reaching the next step means that the lines of the previous one passed. It has to be
        // closed before the name and number change, because its progress line prints both.
        endStep(true);
        stepName = line.path;
        ++stepNumber;
        return true;
    case ScriptLine::Kind::screenshot: {
        QString error;
        if (window == nullptr) {
            fail(QStringLiteral("no screen to take: start kuvctl with --window"));
            return false;
        }
        if (!window->saveScreenshot(line.path, &error)) {
            fail(error);
            return false;
        }
        return true;
    }
    }
    // Even 0 ms ends through the event loop, not inside this call.
    timer.start(line.ms);
    return false;
}

void ScriptRunner::lineDone()
{
    // Both timers must be stopped before the next line starts, or a leftover timeout of this line
    // could end that one. waiting and current are set before runLines, whose loop would otherwise
    // not run or would repeat this line.
    timer.stop();
    windowCheck.stop();
    waiting = false;
    ++current;
    runLines();
}

void ScriptRunner::onMessageReceived(const QJsonObject& msg)
{
    if (done) {
        return;
    }
    // Noted before the matching below, because lineDone may run straight into the next step line,
    // which prints this step's summary. The message that completes a step thus still counts in it.
    if (!stepName.isEmpty()) {
        stepMessages.append(summaryOf(msg));
    }
    if (isWaitingFor(ScriptLine::Kind::expect) && jsonContains(msg, lines.at(current).fields)) {
        // The messages kept so far did not match, or the expect would not be waiting, so the new
        // match uses them all up. This has to come before lineDone, which may start another expect
        // that searches the list.
        unconsumed.clear();
        lineDone();
        return;
    }
    // Kept whatever the current line is, so a message that arrives during a sleep can satisfy an
    // expect after it.
    unconsumed.append(msg);
    if (isWaitingFor(ScriptLine::Kind::expectNone) && jsonContains(msg, lines.at(current).fields)) {
        fail(QStringLiteral("a message it forbids has arrived"), {msg});
    }
}

void ScriptRunner::onAgentConnected()
{
    if (isWaitingFor(ScriptLine::Kind::waitConnected)) {
        lineDone();
    }
}

void ScriptRunner::onAgentDisconnected()
{
    if (isWaitingFor(ScriptLine::Kind::expectClosed)) {
        lineDone();
        return;
    }
    // Other waits go on after a disconnect: a sleep runs to its end, and a waitConnected may still
    // get its agent.
    if (!isWaitingFor(ScriptLine::Kind::expect)) {
        return;
    }
    // A newer connection that replaces the old one arrives in the same turn of the event loop:
    // only an agent that is gone ends the wait.
    const int waitingLine = current;
    QTimer::singleShot(0, this, [this, waitingLine] {
        if (current == waitingLine && isWaitingFor(ScriptLine::Kind::expect) && !server.isAgentConnected()) {
            fail(QStringLiteral("the agent disconnected (or ended) before a matching message arrived; "
                                "arrived since the previous match:"),
                 unconsumed);
        }
    });
}

void ScriptRunner::onTimeout()
{
    // A timeout has a meaning just while a line waits; after the end or between lines it is
    // ignored.
    if (done || !waiting) {
        return;
    }
    const ScriptLine& line = lines.at(current);
    switch (line.kind) {
    case ScriptLine::Kind::expect:
        fail(QStringLiteral("no matching message within %1 ms; arrived since the previous match:")
                 .arg(line.ms),
             unconsumed);
        return;
    case ScriptLine::Kind::waitConnected:
        fail(QStringLiteral("no agent connected within %1 ms").arg(line.ms));
        return;
    case ScriptLine::Kind::expectClosed:
        fail(QStringLiteral("the agent was still connected after %1 ms").arg(line.ms));
        return;
    case ScriptLine::Kind::moveWindow:
        fail(QStringLiteral("the window was not placed at %1 within %2 ms; it is at %3")
                 .arg(rectText(line.rect))
                 .arg(line.ms)
                 .arg(rectText(QRect(window->pos(), window->size()))));
        return;
    case ScriptLine::Kind::screenshot:
    // Running out of time is success for sleep and for expectNone, since a forbidden message would
    // have failed the line on arrival. The other three finish in startLine without the timer and
    // are listed so that the switch covers every kind.
    case ScriptLine::Kind::step:
    case ScriptLine::Kind::send:
    case ScriptLine::Kind::sleep:
    case ScriptLine::Kind::expectNone:
        lineDone();
        return;
    }
}

void ScriptRunner::onWindowCheck()
{
    // The same test as in startLine; a window not yet in place is looked at again at the next
    // tick.
    if (isWaitingFor(ScriptLine::Kind::moveWindow) && window->isAt(lines.at(current).rect)) {
        lineDone();
    }
}

void ScriptRunner::fail(const QString& reason, const QVector<QJsonObject>& shown)
{
    timer.stop();
    windowCheck.stop();
    // Set first, so that nothing started from here can run another line. current stays on the
    // failed line, which the report below quotes.
    done = true;
    // Prints the step's FAILED line ahead of the detailed report.
    endStep(false);
    const ScriptLine& line = lines.at(current);
    // Standard error is often kept in files too, and a send line may carry the login token.
    const QString shownLine = showToken ? line.text : QString::fromUtf8(maskedTokens(line.text.toUtf8()));
    QString report =
        QStringLiteral("kuvctl: %1:%2: failed: %3\n").arg(scriptName).arg(line.lineNumber).arg(shownLine);
    report += QStringLiteral("  %1\n").arg(reason);
    // The reasons given for an expect end with a colon that announces a list, so an empty list has
    // to be spelled out.
    if (line.kind == ScriptLine::Kind::expect && shown.isEmpty()) {
        report += QStringLiteral("    (nothing)\n");
    }
    // The newest messages are the ones shown: of 45, the first 15 are left out and the last 30
    // printed.
    const int skipped = qMax(0, shown.size() - maxShownMessages);
    if (skipped > 0) {
        report += QStringLiteral("    (%1 earlier messages left out)\n").arg(skipped);
    }
    for (int i = skipped; i < shown.size(); ++i) {
        const QString note = codeNoteOf(shown.at(i));
        report += QStringLiteral("    %1\n").arg(shortJson(shown.at(i)));
        if (!note.isEmpty()) {
            report += QStringLiteral("      (%1)\n").arg(note);
        }
    }
    std::fputs(report.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Comes last, after the report is written and flushed, as the receiver may end the program.
    emit finished(exitScriptFailed);
}

// An empty name means that no step is running. Clearing it at the end makes a second call do
// nothing, and onMessageReceived stops collecting summaries until the next step line. A result may
// read "kuvctl: step 2 passed: login: mediaStatus audio 1 video 0 x3".
void ScriptRunner::endStep(bool passed)
{
    if (stepName.isEmpty()) {
        return;
    }
    const QString text = QStringLiteral("kuvctl: step %1 %2: %3: %4\n")
                             .arg(stepNumber)
                             .arg(passed ? QStringLiteral("passed") : QStringLiteral("FAILED"), stepName,
                                  joinCounted(stepMessages));
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    stepName.clear();
    stepMessages.clear();
}

bool ScriptRunner::isWaitingFor(ScriptLine::Kind kind) const
{
    // The order matters: waiting is set just while current is a valid index, so testing it first
    // keeps lines.at from being called before the start or past the end.
    return !done && waiting && lines.at(current).kind == kind;
}

int ScriptRunner::findUnconsumed(const QJsonObject& fields) const
{
    // Searches from the oldest, so that an expect uses up no more messages than it must.
    for (int i = 0; i < unconsumed.size(); ++i) {
        if (jsonContains(unconsumed.at(i), fields)) {
            return i;
        }
    }
    return -1;
}
