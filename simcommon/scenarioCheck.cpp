#include "scenarioCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

namespace {

unsigned kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return scenarioNumber;
    case QJsonValue::Bool:
        return scenarioBool;
    case QJsonValue::String:
        return scenarioText;
    case QJsonValue::Object:
        return scenarioObject;
    case QJsonValue::Array:
        return scenarioArray;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return scenarioNull;
}

QString kindName(unsigned kind)
{
    switch (kind) {
    case scenarioNumber:
        return QStringLiteral("a number");
    case scenarioBool:
        return QStringLiteral("a boolean");
    case scenarioText:
        return QStringLiteral("a text");
    case scenarioObject:
        return QStringLiteral("an object");
    case scenarioArray:
        return QStringLiteral("an array");
    default:
        return QStringLiteral("null");
    }
}

QString kindsText(unsigned kinds)
{
    QStringList names;
    for (unsigned kind = scenarioNumber; kind <= scenarioNull; kind <<= 1) {
        if (kinds & kind) {
            names.append(kindName(kind));
        }
    }
    return names.join(QStringLiteral(" or "));
}

// Line and column (both from 1, the column in characters) of a byte offset of the text.
QString positionOf(const QByteArray& text, int offset)
{
    offset = qBound(0, offset, text.size());
    int line = 1;
    int column = 1;
    for (int i = 0; i < offset; ++i) {
        const char c = text.at(i);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

class Checker
{
public:
    explicit Checker(const std::vector<ScenarioField>& fields) : fields(fields) {}

    QString check(const QJsonObject& object, const QString& pattern, const QString& place) const
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString prefix = pattern.isEmpty() ? QString() : pattern + QLatin1Char('.');
            QString childPattern = prefix + it.key();
            const ScenarioField* field = find(childPattern);
            if (field == nullptr) {
                childPattern = prefix + QLatin1Char('*');
                field = find(childPattern);
            }
            if (field == nullptr) {
                return place.isEmpty() ? QStringLiteral("unknown key \"%1\" at the top level").arg(it.key())
                                       : QStringLiteral("unknown key \"%1\" in %2").arg(it.key(), place);
            }
            const QString childPlace = place.isEmpty() ? it.key() : place + QLatin1Char('.') + it.key();
            const QString fault = checkValue(it.value(), *field, childPattern, childPlace);
            if (!fault.isEmpty()) {
                return fault;
            }
        }
        return {};
    }

private:
    QString checkValue(const QJsonValue& value, const ScenarioField& field, const QString& pattern,
                       const QString& place) const
    {
        const unsigned kind = kindOf(value);
        if ((field.kinds & kind) == 0) {
            return QStringLiteral("%1 must be %2, not %3").arg(place, kindsText(field.kinds), kindName(kind));
        }
        if (kind == scenarioObject) {
            return check(value.toObject(), pattern, place);
        }
        if (kind != scenarioArray) {
            return {};
        }
        const QString itemPattern = pattern + QStringLiteral("[]");
        const ScenarioField* item = find(itemPattern);
        const QJsonArray items = value.toArray();
        for (int i = 0; i < items.size(); ++i) {
            const QString itemPlace = QStringLiteral("%1[%2]").arg(place).arg(i);
            if (item == nullptr) {
                return QStringLiteral("%1 must be empty").arg(place);
            }
            const QString fault = checkValue(items.at(i), *item, itemPattern, itemPlace);
            if (!fault.isEmpty()) {
                return fault;
            }
        }
        return {};
    }

    const ScenarioField* find(const QString& pattern) const
    {
        for (const ScenarioField& field : fields) {
            if (pattern == QLatin1String(field.place)) {
                return &field;
            }
        }
        return nullptr;
    }

    const std::vector<ScenarioField>& fields;
};

} // namespace

QString checkScenario(const QByteArray& text, const std::vector<ScenarioField>& fields, QJsonObject* root)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return QStringLiteral("%1: %2").arg(positionOf(text, parseError.offset), parseError.errorString());
    }
    if (!document.isObject()) {
        return QStringLiteral("the scenario is not a JSON object");
    }
    *root = document.object();
    return Checker(fields).check(*root, QString(), QString());
}
