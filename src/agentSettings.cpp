#include "agentSettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

const AgentSettings& AgentSettings::instance()
{
    static const AgentSettings settings =
        read(qEnvironmentVariable("KUV_APP_KEY"), qEnvironmentVariable("KUV_APP_SECRET"), defaultFilePath());
    return settings;
}

AgentSettings AgentSettings::read(const QString& envKey, const QString& envSecret, const QString& filePath)
{
    AgentSettings result;
    QString key = envKey;
    QString secret = envSecret;
    if ((key.isEmpty() || secret.isEmpty()) && QFileInfo::exists(filePath)) {
        QSettings file(filePath, QSettings::IniFormat);
        if (key.isEmpty()) {
            key = file.value(QStringLiteral("sdk/appKey")).toString();
        }
        if (secret.isEmpty()) {
            secret = file.value(QStringLiteral("sdk/appSecret")).toString();
        }
    }
    result.key = key.trimmed().toStdWString();
    result.secret = secret.trimmed().toStdWString();
    return result;
}

QString AgentSettings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kuvagent/kuvagent.ini");
}
