/*
 * Collects strings that must not be shown and replaces them in texts. The agent's settings and the
 * tokens found in sent messages both feed one list through addSecret, and cleaned reads that list,
 * so a secret is hidden only in texts cleaned after it was added.
 */
#include "secretFilter.h"

#include "agentSettings.h"
#include "jsonMatch.h"
#include "tokenMask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Walks arrays and objects recursively. Any other value converts to an empty object, which ends
// the recursion. A "token" member that is not a string is searched in turn:
// {"token":{"token":"abcd"}} yields abcd.
void collectTokens(const QJsonValue& value, QStringList* found)
{
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray()) {
            collectTokens(item, found);
        }
        return;
    }
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(QLatin1String("token"), Qt::CaseInsensitive) == 0 && it.value().isString()) {
            found->append(it.value().toString());
        } else {
            collectTokens(it.value(), found);
        }
    }
}

} // namespace

SecretFilter SecretFilter::forAgentSettings()
{
    const AgentSettings settings = AgentSettings::read(QString(), qEnvironmentVariable("KUV_APP_SECRET"),
                                                       AgentSettings::defaultFilePath());
    SecretFilter filter;
    filter.addSecret(QString::fromWCharArray(settings.appSecret()));
    return filter;
}

void SecretFilter::addSecret(const QString& secret)
{
    if (secret.size() < minSecretChars) {
        return;
    }
    // A secret stands in JSON texts as JSON writes it too (quotes, slashes, control characters).
    const QString escaped = QString::fromUtf8(compactJson(secret)).mid(1).chopped(1);
    // With the outer quotes cut off, ab"cd is kept as itself and as ab\"cd. A secret that needs no
    // escaping gives two equal forms, of which the check keeps one.
    for (const QString& form : {secret, escaped}) {
        if (!secrets.contains(form)) {
            secrets.append(form);
        }
    }
    // The longest first, so that a secret holding another is replaced whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

void SecretFilter::learnFromSent(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QStringList found;
    collectTokens(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()), &found);
    for (const QString& token : found) {
        addSecret(token);
    }
}

QString SecretFilter::cleaned(const QString& text) const
{
    QString result = QString::fromUtf8(maskedTokens(text.toUtf8()));
    for (const QString& secret : secrets) {
        result.replace(secret, QStringLiteral("***"));
    }
    return result;
}
