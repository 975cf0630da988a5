/*
 * Turns script text into a checked list of ScriptLine steps. loadScript reads a file and hands its
 * text to parseScript, which splits it, skips blank and comment lines and gives the rest to
 * ScriptLine::parse one at a time. That finds the line's kind in a table, refuses unknown keys and
 * checks the value by kind. The first bad line ends the reading with a reason, and the results are
 * handed over just on success, so a failed call leaves the caller's lines unchanged.
 */
#include "scriptLine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextStream>

#include <climits>
#include <cmath>

namespace {

// The keys each kind of line accepts besides its own.
struct KindInfo
{
    const char* key;
    ScriptLine::Kind kind;
    const char* extraKey;
};

// When a line holds two of these keys, the table's order decides which the error names first:
// {"step":"a","send":{}} is reported as "send" and "step" in one line. An extraKey of nullptr
// means the kind takes nothing besides its own key.
const KindInfo kinds[] = {
    {"send", ScriptLine::Kind::send, nullptr},
    {"expect", ScriptLine::Kind::expect, "timeout"},
    {"sleep", ScriptLine::Kind::sleep, nullptr},
    {"waitConnected", ScriptLine::Kind::waitConnected, nullptr},
    {"expectClosed", ScriptLine::Kind::expectClosed, nullptr},
    {"expectNone", ScriptLine::Kind::expectNone, "for"},
    {"moveWindow", ScriptLine::Kind::moveWindow, nullptr},
    {"screenshot", ScriptLine::Kind::screenshot, nullptr},
    {"step", ScriptLine::Kind::step, nullptr},
};

bool readMs(const QJsonValue& value, const QString& key, int* ms, QString* error)
{
    // A value that is no number becomes -1 and is refused. 2000 passes, 1.5 and -1 do not. The
    // range has to be checked before the cast below, because casting a double beyond int's range
    // is undefined.
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number > INT_MAX || std::floor(number) != number) {
        *error = QStringLiteral("\"%1\" must be a whole number of milliseconds, 0 or more").arg(key);
        return false;
    }
    *ms = static_cast<int>(number);
    return true;
}

// {"x": X, "y": Y, "width": W, "height": H}, whole numbers, the size above 0.
bool readRect(const QJsonValue& value, QRect* rect, QString* error)
{
    const QJsonObject object = value.toObject();
    const char* const keys[] = {"x", "y", "width", "height"};
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue number = object.value(QLatin1String(keys[i]));
        const double n = number.toDouble();
        // Half of int's range is the limit, so that QRect's own sums cannot overflow: the largest
        // x and width are both 1073741823, and their sum, 2147483646, still fits. A width or
        // height starts at 1, while x and y may be negative, as on a screen left of the main one.
        const double min = i < 2 ? INT_MIN / 2 : 1;
        if (!number.isDouble() || n < min || n > INT_MAX / 2 || std::floor(n) != n) {
            *error = QStringLiteral("\"moveWindow\" needs the whole numbers x, y, width and height, the size "
                                    "above 0");
            return false;
        }
        numbers[i] = static_cast<int>(n);
    }
    // The loop has found all four keys by now, so any other size means there is an extra one.
    if (object.size() != 4) {
        *error = QStringLiteral("\"moveWindow\" takes only x, y, width and height");
        return false;
    }
    *rect = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    return true;
}

} // namespace

bool ScriptLine::parse(const QString& text, int lineNumber, ScriptLine* line, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not JSON: %1").arg(parseError.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("a line must be a JSON object");
        return false;
    }
    const QJsonObject object = doc.object();
    const KindInfo* found = nullptr;
    for (const KindInfo& info : kinds) {
        if (!object.contains(QLatin1String(info.key))) {
            continue;
        }
        if (found != nullptr) {
            *error = QStringLiteral("\"%1\" and \"%2\" in one line").arg(found->key, info.key);
            return false;
        }
        found = &info;
    }
    if (found == nullptr) {
        *error = QStringLiteral(
            "no step: expected one of send, expect, sleep, waitConnected, expectClosed, expectNone, "
            "moveWindow, screenshot, step");
        return false;
    }
    // Refusing unknown keys brings typing errors to light: {"expect":{},"timeuot":5} fails here
    // instead of running with the default timeout.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String(found->key) &&
            (found->extraKey == nullptr || it.key() != QLatin1String(found->extraKey))) {
            *error = QStringLiteral("unknown key \"%1\" in a %2 line").arg(it.key(), found->key);
            return false;
        }
    }

    // Filled apart from the caller's line, which is assigned at the end once every check has
    // passed.
    ScriptLine result;
    result.kind = found->kind;
    result.lineNumber = lineNumber;
    result.text = text;
    const QString key = QLatin1String(found->key);
    const QJsonValue value = object.value(key);
    switch (found->kind) {
    case Kind::send:
    case Kind::expect:
    case Kind::expectNone:
        if (!value.isObject()) {
            *error = QStringLiteral("\"%1\" must be a JSON object").arg(key);
            return false;
        }
        result.fields = value.toObject();
        // The default is set first and readMs overwrites it only when it succeeds, so
        // {"expect":{}} waits 15000 ms and {"expect":{},"timeout":500} waits 500. A send gets a
        // value too, but the runner finishes a send without starting its timer.
        result.ms = found->kind == Kind::expect ? defaultExpectTimeoutMs : defaultExpectNoneMs;
        if (found->extraKey != nullptr && object.contains(QLatin1String(found->extraKey)) &&
            !readMs(object.value(QLatin1String(found->extraKey)), QLatin1String(found->extraKey), &result.ms,
                    error)) {
            return false;
        }
        break;
    case Kind::sleep:
    case Kind::waitConnected:
    case Kind::expectClosed:
        if (!readMs(value, key, &result.ms, error)) {
            return false;
        }
        break;
    case Kind::moveWindow:
        if (!readRect(value, &result.rect, error)) {
            return false;
        }
        result.ms = moveWindowTimeoutMs;
        break;
    case Kind::screenshot:
    case Kind::step:
        // toString gives an empty string for a value that is no string, so {"step":5} and
        // {"step":""} are both refused by the one test below.
        result.path = value.toString();
        if (result.path.isEmpty()) {
            *error = found->kind == Kind::step
                         ? QStringLiteral("\"step\" needs the step's name")
                         : QStringLiteral("\"screenshot\" needs the file name of the picture");
            return false;
        }
        break;
    }
    *line = result;
    return true;
}

bool needsWindow(const QVector<ScriptLine>& lines)
{
    for (const ScriptLine& line : lines) {
        if (line.kind == ScriptLine::Kind::moveWindow || line.kind == ScriptLine::Kind::screenshot) {
            return true;
        }
    }
    return false;
}

bool loadScript(const QString& path, int connectTimeoutMs, QVector<ScriptLine>* lines, QString* error)
{
    QFile file(path);
    // Text mode turns \r\n line ends into \n while reading.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = file.errorString();
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return parseScript(stream.readAll(), connectTimeoutMs, lines, error);
}

bool parseScript(const QString& text, int connectTimeoutMs, QVector<ScriptLine>* lines, QString* error)
{
    QVector<ScriptLine> result;
    // True once the result holds a waitConnected, written or inserted, so at most one is inserted.
    // Two sends become waitConnected, send, send; a script that starts with its own waitConnected
    // stays as written.
    bool connectionAwaited = false;
    int lineNumber = 0;
    for (const QStringRef& rawLine : text.splitRef(QLatin1Char('\n'))) {
        // Trimming also takes off a \r left at the line's end when the text did not come through a
        // file opened in text mode, and lets comments be indented.
        const QString lineText = rawLine.trimmed().toString();
        // Counted before blank and comment lines are skipped, so that the numbers match what an
        // editor shows.
        ++lineNumber;
        if (lineText.isEmpty() || lineText.startsWith(QLatin1Char('#'))) {
            continue;
        }
        ScriptLine line;
        QString reason;
        if (!ScriptLine::parse(lineText, lineNumber, &line, &reason)) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(reason);
            return false;
        }
        if (line.kind == ScriptLine::Kind::send && !connectionAwaited) {
            ScriptLine wait;
            wait.kind = ScriptLine::Kind::waitConnected;
            // The inserted wait takes the number of the send behind it, so a failure to connect
            // points at a line that exists in the script.
            wait.lineNumber = lineNumber;
            wait.text = QStringLiteral("(the waitConnected put before the first send)");
            wait.ms = connectTimeoutMs;
            result.append(wait);
        }
        if (line.kind == ScriptLine::Kind::send || line.kind == ScriptLine::Kind::waitConnected) {
            connectionAwaited = true;
        }
        result.append(line);
    }
    *lines = result;
    return true;
}
