/*
 * Turns the events of a link into script lines as they happen and joins them on request. The lines
 * are appended in call order, so callers must report events in the order they occurred. Two flags
 * carry what earlier events mean for later ones: whether a connection was seen before and whether
 * a picture is still due.
 */
#include "sessionScript.h"

#include "jsonMatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// The object is overwritten even on failure, with an empty one, so callers must go by the return
// value.
bool readObject(const QString& text, QJsonObject* object)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    *object = doc.object();
    return error.error == QJsonParseError::NoError && doc.isObject();
}

QString line(const QJsonObject& object)
{
    return QString::fromUtf8(compactJson(object));
}

} // namespace

void SessionScript::onConnected()
{
    // The first connection is awaited by the replay itself, before its first send.
    if (connectedBefore) {
        lines.append(line({{QStringLiteral("waitConnected"), connectionTimeoutMs}}));
    }
    connectedBefore = true;
}

void SessionScript::onDisconnected()
{
    lines.append(line({{QStringLiteral("expectClosed"), connectionTimeoutMs}}));
}

void SessionScript::onSent(const QString& text)
{
    QJsonObject msg;
    if (!readObject(text, &msg)) {
        // The count is in UTF-8 bytes, so it exceeds the character count when the text is not
        // plain ASCII.
        lines.append(QStringLiteral("# a sent text that is not a JSON object is left out (%1 bytes)")
                         .arg(text.toUtf8().size()));
        return;
    }
    if (msg.value(QStringLiteral("type")) == QLatin1String("hello")) {
        return;
    }
    lines.append(line({{QStringLiteral("send"), msg}}));
    if (msg.value(QStringLiteral("type")) == QLatin1String("settingDevice")) {
        pictureAwaited = true;
    }
}

void SessionScript::onReceived(const QString& text)
{
    QJsonObject msg;
    if (!readObject(text, &msg)) {
        return;
    }
    const QJsonValue type = msg.value(QStringLiteral("type"));
    if (type == QLatin1String("hello")) {
        return;
    }
    if (type == QLatin1String("imageBase64Str")) {
        if (pictureAwaited) {
            // Only the type is expected, not the picture data, which would hardly be the same in a
            // replay. Clearing the flag drops further pictures until the next "settingDevice".
            lines.append(line({{QStringLiteral("expect"), QJsonObject{{QStringLiteral("type"), type}}},
                               {QStringLiteral("timeout"), reportTimeoutMs}}));
            pictureAwaited = false;
        }
        return;
    }
    lines.append(line({{QStringLiteral("expect"), msg}, {QStringLiteral("timeout"), reportTimeoutMs}}));
}

// The messages stand here unmasked, so the result must be handled as a secret.
QByteArray SessionScript::text(const QString& savedAt) const
{
    QString result = QStringLiteral("# A session of kuvctl's web console, saved %1; replay it with kuvctl "
                                    "--script FILE.\n")
                         .arg(savedAt);
    for (const QString& entry : lines) {
        result += entry + QLatin1Char('\n');
    }
    return result.toUtf8();
}
