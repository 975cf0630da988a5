#include "agentSettings.h"

#include "secretWipe.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <cstring>

namespace {

// The variable's value, taken out of the environment and overwritten there.
QString takeEnvironmentVariable(const char* name)
{
    QString value = qEnvironmentVariable(name);
    if (char* text = std::getenv(name)) {
        wipeBytes(text, std::strlen(text));
    }
    qunsetenv(name);
    return value;
}

const AgentSettings& settings()
{
    static const AgentSettings instance =
        AgentSettings::read(takeEnvironmentVariable("KUV_APP_KEY"), takeEnvironmentVariable("KUV_APP_SECRET"),
                            AgentSettings::defaultFilePath());
    return instance;
}

} // namespace

const AgentSettings& AgentSettings::instance()
{
    return settings();
}

AgentSettings AgentSettings::read(QString envKey, QString envSecret, const QString& filePath)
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
    QString trimmedKey = key.trimmed();
    QString trimmedSecret = secret.trimmed();
    result.key = trimmedKey.toStdWString();
    result.secret = trimmedSecret.toStdWString();
    // The copies share buffers: only now, with the wide strings made, are they overwritten.
    for (QString* copy : {&envKey, &envSecret, &key, &secret, &trimmedKey, &trimmedSecret}) {
        wipe(*copy);
    }
    return result;
}

QString AgentSettings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kuvagent/kuvagent.ini");
}
