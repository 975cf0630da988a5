#include "msgInfo.h"

#include "commands.h"
#include "uniqueKeys.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>
#include <QtDebug>

int MsgInfo::parse(const QString& text)
{
    return parseUtf8(text.toUtf8());
}

int MsgInfo::parseUtf8(const QByteArray& utf8)
{
    const QJsonDocument document = QJsonDocument::fromJson(withoutRepeatedKeys(utf8));
    if (document.isNull()) {
        qDebug("===> please check the string ");
        return -1;
    }
    // A top-level array gives an empty object, so the message has no type.
    const QJsonObject root = document.object();
    const QJsonValue typeValue = root.value(command::field::type);
    // Nearly always a text, taken as it is, as the variant conversion would take it.
    type = typeValue.isString() ? typeValue.toString() : typeValue.toVariant().toString();
    data = QJsonObject();
    dataList = QJsonArray();
    const QJsonValue payload = root.value(command::field::data);
    if (type == command::type::showUsers || type == command::type::setPopUsers) {
        dataList = payload.toArray();
    } else {
        data = payload.toObject();
    }
    return 0;
}
