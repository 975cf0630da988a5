#pragma once

#include <QByteArray>
#include <QJsonValue>

// True when actual holds everything that wanted holds: objects are compared as subsets at every
// depth, arrays and plain values must be equal as a whole.
bool jsonContains(const QJsonValue& actual, const QJsonValue& wanted);

// One JSON value as compact text, any kind of value included.
QByteArray compactJson(const QJsonValue& value);
