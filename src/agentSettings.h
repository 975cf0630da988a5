#pragma once

#include <QString>
#include <QStringList>

#include <string>

// The agent's own settings: the SDK application key and secret. They come from the
// environment (KUV_APP_KEY, KUV_APP_SECRET) or, for each one not set there, from the file
// kuvagent.ini in the user's configuration folder (section [sdk]). Neither is ever logged.
class AgentSettings final
{
public:
    // Reads the settings once; later calls return the same values. The environment's values
    // are taken out of the environment as they are read.
    static const AgentSettings& instance();

    // For tests: reads from the given environment values and file. The values given are
    // overwritten (with every copy sharing their text) once read.
    static AgentSettings read(QString envKey, QString envSecret, const QString& filePath);

    // The settings file's path in the user's configuration folder.
    static QString defaultFilePath();

    // Zero-terminated wide strings that live as long as the process, for the SDK's records.
    const wchar_t* appKey() const { return key.c_str(); }
    const wchar_t* appSecret() const { return secret.c_str(); }

    // Where each value came from ("the environment variable KUV_APP_KEY", "the settings file
    // PATH"); empty when it is missing.
    QString keySource() const { return keyFrom; }
    QString secretSource() const { return secretFrom; }

    // Whether each value is 36 letters and digits, as the SDK takes it.
    bool keyUsable() const;
    bool secretUsable() const;

    // One sentence for each value that is missing or is not 36 letters and digits, naming
    // where it came from or where it may be set; never the value itself.
    QStringList problems() const;

private:
    std::wstring key;
    std::wstring secret;
    QString keyFrom;
    QString secretFrom;
    QString filePath;
};
