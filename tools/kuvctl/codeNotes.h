#pragma once

#include <QJsonObject>
#include <QString>

// What a well-known result code in a report means, for failure reports: "authResult 3: key or
// secret refused", "startShare 1000: another participant is sharing". Empty for a report or a
// code without a note (0, the success of every step, included).
QString codeNoteOf(const QJsonObject& msg);
