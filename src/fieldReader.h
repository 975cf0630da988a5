#pragma once

#include <QJsonObject>
#include <QString>

// Reads a command's fields leniently: a missing or mistyped field takes the empty value of
// its kind and never fails.
class FieldReader final
{
public:
    explicit FieldReader(const QJsonObject& data) : data(data) {}

    // Through the JSON library's variant conversion: numbers become their decimal text,
    // true and false become "true" and "false".
    QString text(const QString& key) const;
    // Numeric texts give their number, other texts 0, true 1; numbers are rounded, and one
    // that does not fit the type gives 0.
    int toInt(const QString& key) const;
    unsigned toUnsigned(const QString& key) const;
    // A number is true unless 0; a text unless empty, "0" or "false" in any letter case.
    bool toBool(const QString& key) const;
    // Only a JSON text is taken; anything else gives the empty text.
    QString strictText(const QString& key) const;
    // Only a JSON object is taken; anything else gives the empty object.
    QJsonObject object(const QString& key) const;

private:
    QJsonObject data;
};
