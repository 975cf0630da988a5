#include "jsonMatch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool jsonContains(const QJsonValue& actual, const QJsonValue& wanted)
{
    if (!wanted.isObject()) {
        return actual == wanted;
    }
    if (!actual.isObject()) {
        return false;
    }
    const QJsonObject actualObject = actual.toObject();
    const QJsonObject wantedObject = wanted.toObject();
    for (auto it = wantedObject.begin(); it != wantedObject.end(); ++it) {
        const auto found = actualObject.find(it.key());
        if (found == actualObject.end() || !jsonContains(found.value(), it.value())) {
            return false;
        }
    }
    return true;
}

QByteArray compactJson(const QJsonValue& value)
{
    // QJsonDocument only writes objects and arrays; a one-element array carries any value.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}
