#include "fieldReader.h"

#include <QJsonValue>
#include <QVariant>

#include <cmath>
#include <limits>

namespace {

// The variant conversion wraps numbers that do not fit (3e9 becomes a negative int, -1 a
// huge unsigned); such numbers give 0 here, as texts that do not fit already do.
template <typename T> bool fitsAfterRounding(double value)
{
    const double rounded = std::round(value);
    return rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
           rounded <= static_cast<double>(std::numeric_limits<T>::max());
}

} // namespace

QString FieldReader::text(const QString& key) const
{
    return data.value(key).toVariant().toString();
}

int FieldReader::toInt(const QString& key) const
{
    const QJsonValue value = data.value(key);
    if (value.isDouble() && !fitsAfterRounding<int>(value.toDouble())) {
        return 0;
    }
    return value.toVariant().toInt();
}

unsigned FieldReader::toUnsigned(const QString& key) const
{
    const QJsonValue value = data.value(key);
    if (value.isDouble() && !fitsAfterRounding<unsigned>(value.toDouble())) {
        return 0;
    }
    return value.toVariant().toUInt();
}

bool FieldReader::toBool(const QString& key) const
{
    const QJsonValue value = data.value(key);
    // The variant conversion rounds a number first, which would make 0.3 false.
    if (value.isDouble()) {
        return value.toDouble() != 0.0;
    }
    return value.toVariant().toBool();
}

QString FieldReader::strictText(const QString& key) const
{
    const QJsonValue value = data.value(key);
    return value.isString() ? value.toString() : QString();
}

QJsonObject FieldReader::object(const QString& key) const
{
    return data.value(key).toObject();
}
