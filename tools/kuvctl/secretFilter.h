#pragma once

#include <QString>
#include <QStringList>

// Keeps the login token and the application secret out of everything the web console passes
// to its page. Every member named "token" is masked as in the output, and every place where a
// secret kuvctl knows stands in a text (the application secret of the agent's settings, each
// token a sent message carried) becomes "***", wherever it stands, in any message.
class SecretFilter final
{
public:
    // Shorter secrets are not looked for in free text: replacing every "ab" would garble the
    // page, and a member named "token" is masked whatever its length.
    static constexpr int minSecretChars = 4;

    // The application secret as the agent reads it: KUV_APP_SECRET or its settings file.
    static SecretFilter forAgentSettings();

    void addSecret(const QString& secret);
    // Learns the value of every member named "token" (any letter case, any depth) of a text
    // sent to the agent.
    void learnFromSent(const QString& text);
    QString cleaned(const QString& text) const;

private:
    QStringList secrets;
};
