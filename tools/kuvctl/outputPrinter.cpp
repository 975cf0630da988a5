/*
 * Builds each output line as JSON text by hand around values encoded by compactJson, and writes it
 * to the FILE given at construction. Link messages pass through forPrinting, which shortens
 * preview images and masks the login token in a copy, so the caller's object stays as it was. Text
 * that is no JSON object is printed raw under another key. Both kinds of line end in writeLine,
 * which adds the newline and flushes.
 */
#include "outputPrinter.h"

#include "jsonMatch.h"
#include "tokenMask.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

QByteArray timeField()
{
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    return "\"time\":" + compactJson(now);
}

} // namespace

OutputPrinter::OutputPrinter(std::FILE* out, int imageChars, bool showToken)
    : out(out), imageChars(imageChars), showToken(showToken)
{
}

void OutputPrinter::printEvent(const QString& event, const QJsonObject& details)
{
    // The fixed members come first; the details follow in key order, since QJsonObject iterates
    // its keys sorted.
    QByteArray line = "{" + timeField() + ",\"kuvctl\":" + compactJson(event);
    for (auto it = details.begin(); it != details.end(); ++it) {
        line += "," + compactJson(it.key()) + ":" + compactJson(it.value());
    }
    writeLine(line + "}");
}

void OutputPrinter::printMessage(Direction direction, const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    const QJsonObject object = doc.object();
    // Valid JSON that is no object, such as [1,2], also goes the null way and is printed as "raw".
    // The pointer refers to a local, so it holds just for this call.
    printMessage(direction, text,
                 error.error == QJsonParseError::NoError && doc.isObject() ? &object : nullptr);
}

void OutputPrinter::printMessage(Direction direction, const QString& text, const QJsonObject* object)
{
    const QByteArray dir = direction == Direction::received ? "recv" : "send";
    QByteArray line = "{" + timeField() + ",\"dir\":\"" + dir + "\",";
    if (object) {
        line += "\"msg\":" + compactJson(forPrinting(direction, *object));
    } else if (showToken || direction == Direction::received) {
        line += "\"raw\":" + compactJson(text);
    } else {
        // A line typed by hand may be broken JSON and still carry the token.
        line += "\"raw\":" + compactJson(QString::fromUtf8(maskedTokens(text.toUtf8())));
    }
    writeLine(line + "}");
}

QJsonObject OutputPrinter::forPrinting(Direction direction, QJsonObject msg) const
{
    const QString type = msg.value(QStringLiteral("type")).toString();
    if (imageChars >= 0 && type == QLatin1String("imageBase64Str")) {
        const QString image = msg.value(QStringLiteral("data")).toString();
        // With imageChars 10, data of 5000 characters becomes its first 10 followed by "...(5000
        // chars)"; data of 10 or fewer stays whole. An imageChars of 0 leaves just the count.
        if (image.size() > imageChars) {
            msg.insert(QStringLiteral("data"),
                       QStringLiteral("%1...(%2 chars)").arg(image.left(imageChars)).arg(image.size()));
        }
    }
    // Output is often kept in files; the token is a credential and the user knows it anyway.
    if (!showToken && direction == Direction::sent && type == QLatin1String("initAndLogin")) {
        // toObject gives a copy, so the changed data has to be inserted into msg again to take
        // effect.
        QJsonObject data = msg.value(QStringLiteral("data")).toObject();
        if (data.contains(QStringLiteral("token"))) {
            data.insert(QStringLiteral("token"), QStringLiteral("***"));
            msg.insert(QStringLiteral("data"), data);
        }
    }
    return msg;
}

void OutputPrinter::writeLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), out);
    std::fputc('\n', out);
    // Whoever reads a pipe must see each line as it happens.
    std::fflush(out);
}
