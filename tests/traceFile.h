#pragma once

// The simulated SDK's trace, one JSON object a line, as the tests read it back.

#include <QJsonObject>
#include <QList>
#include <QString>

// Every line of the trace at the path written so far; none where there is no file yet.
QList<QJsonObject> traceLines(const QString& path);
