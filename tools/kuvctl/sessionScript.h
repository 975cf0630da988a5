#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The session so far as a script file that kuvctl --script replays: each command sent becomes
// a send line and each report an expect line for the whole report, in the order they came.
// Heartbeats are left out (kuvctl answers them by itself); of the preview pictures only the
// first after each "settingDevice" is expected, since how many come, and whether one is still on
// its way after "closeSetting", depends on timing. The end of a connection becomes an
// expectClosed and a new one a waitConnected. Sent texts that are not JSON objects cannot stand in a script
// and are left out with a comment saying so.
class SessionScript final
{
public:
    static constexpr int reportTimeoutMs = 30000;
    static constexpr int connectionTimeoutMs = 30000;

    void onConnected();
    void onDisconnected();
    void onSent(const QString& text);
    void onReceived(const QString& text);

    // The file's text, beginning with a comment line naming when the session was saved.
    QByteArray text(const QString& savedAt) const;

private:
    QStringList lines;
    bool pictureAwaited = false;
    bool connectedBefore = false;
};
