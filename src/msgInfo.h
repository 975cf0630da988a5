#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One message received from the controller, as the dispatcher sees it.
struct MsgInfo
{
    QString type;
    QJsonObject data;    // "data" as an object, for every command but the two list commands
    QJsonArray dataList; // "data" as an array, for "showUsers" and "setPopUsers" only

    // Fills this value from a received text: 0 for a JSON document, -1 otherwise (the value
    // is then left as it was).
    int parse(const QString& text);
    // The same from the text's UTF-8 form.
    int parseUtf8(const QByteArray& utf8);
};

Q_DECLARE_METATYPE(MsgInfo)
