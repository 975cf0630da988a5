/*
 * Loads the SDK key and secret, preferring the environment to the settings file, and remembers
 * where each was found. The first call of instance() takes both variables out of the environment
 * and passes them to read(), which fills the gaps from the file, converts the values to wide
 * strings and overwrites its working copies. The checks run later, on the stored values:
 * problems() builds its sentences from the value's source and never from its text.
 */
#include "agentSettings.h"

#include "secretWipe.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <cstring>

namespace {

const char* const keyVariable = "KUV_APP_KEY";
const char* const secretVariable = "KUV_APP_SECRET";
const int credentialLength = 36;

// The ranges are spelled out so that only ASCII letters and digits pass, whatever the locale. A
// value of 36 characters with one hyphen among them fails.
bool isCredential(const std::wstring& value)
{
    if (value.size() != credentialLength) {
        return false;
    }
    for (const wchar_t c : value) {
        const bool letterOrDigit =
            (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        if (!letterOrDigit) {
            return false;
        }
    }
    return true;
}

QString environmentSource(const char* variable)
{
    return QStringLiteral("the environment variable %1").arg(QLatin1String(variable));
}

// The value from the environment, or else from the file; source names where it came from.
QString valueOf(const QString& fromEnvironment, const char* variable, QSettings* file, const char* fileKey,
                const QString& filePath, QString* source)
{
    QString value = fromEnvironment.trimmed();
    // Trimmed first, so a variable holding only spaces counts as not set and the file is tried.
    if (!value.isEmpty()) {
        *source = environmentSource(variable);
        return value;
    }
    if (file != nullptr) {
        value = file->value(QLatin1String(fileKey)).toString().trimmed();
        if (!value.isEmpty()) {
            *source = QStringLiteral("the settings file %1").arg(filePath);
        }
    }
    // Empty when neither place has the value; source is then left as it was, which problemOf takes
    // as missing.
    return value;
}

QString problemOf(const char* what, const std::wstring& value, const QString& source, const char* variable,
                  const char* fileKey, const QString& filePath)
{
    if (source.isEmpty()) {
        return QStringLiteral("the application %1 is missing: set %2, or %3 in section [sdk] of %4")
            .arg(QLatin1String(what), QLatin1String(variable), QLatin1String(fileKey), filePath);
    }
    if (!isCredential(value)) {
        return QStringLiteral("the application %1 from %2 is not %3 letters and digits")
            .arg(QLatin1String(what), source)
            .arg(credentialLength);
    }
    return {};
}

// The variable's value, taken out of the environment and overwritten there.
QString takeEnvironmentVariable(const char* name)
{
    // The order matters: the text is copied first, then overwritten in place, and the variable
    // removed last, since getenv no longer finds it after that.
    QString value = qEnvironmentVariable(name);
    if (char* text = std::getenv(name)) {
        wipeBytes(text, std::strlen(text));
    }
    qunsetenv(name);
    return value;
}

} // namespace

const AgentSettings& AgentSettings::instance()
{
    // A static local is initialised once, even with several threads calling. A second read could
    // not work from the environment, as the first has emptied it.
    static const AgentSettings settings = read(takeEnvironmentVariable(keyVariable),
                                               takeEnvironmentVariable(secretVariable), defaultFilePath());
    return settings;
}

AgentSettings AgentSettings::read(QString envKey, QString envSecret, const QString& filePath)
{
    AgentSettings result;
    result.filePath = filePath;
    QSettings* file = nullptr;
    QSettings opened(filePath, QSettings::IniFormat);
    // The file is consulted only when at least one value is blank. With the key set and the secret
    // not, the key still comes from the environment and only the secret from the file.
    if ((envKey.trimmed().isEmpty() || envSecret.trimmed().isEmpty()) && QFileInfo::exists(filePath)) {
        file = &opened;
    }
    QString key = valueOf(envKey, keyVariable, file, "sdk/appKey", filePath, &result.keyFrom);
    QString secret = valueOf(envSecret, secretVariable, file, "sdk/appSecret", filePath, &result.secretFrom);
    result.key = key.toStdWString();
    result.secret = secret.toStdWString();
    // The copies share buffers: only now, with the wide strings made, are they overwritten.
    for (QString* copy : {&envKey, &envSecret, &key, &secret}) {
        wipe(*copy);
    }
    return result;
}

QString AgentSettings::defaultFilePath()
{
    // The generic location carries no application name, so the agent's folder is added here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kuvagent/kuvagent.ini");
}

bool AgentSettings::keyUsable() const
{
    return isCredential(key);
}

bool AgentSettings::secretUsable() const
{
    return isCredential(secret);
}

QStringList AgentSettings::problems() const
{
    // The key's problem comes before the secret's; an empty list means that both are usable.
    QStringList found;
    for (const QString& problem :
         {problemOf("key", key, keyFrom, keyVariable, "appKey", filePath),
          problemOf("secret", secret, secretFrom, secretVariable, "appSecret", filePath)}) {
        if (!problem.isEmpty()) {
            found.append(problem);
        }
    }
    return found;
}
