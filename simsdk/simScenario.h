#pragma once

// What the simulated SDK answers and reports: every immediate result, every event value and
// every delay, read from a JSON text (see docs/simulated-sdk.md for the keys).

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVector>

// One event of a sequence, delivered `delay` ms after the step that starts the sequence.
struct SimStep
{
    int delay = 0;
    int value = 0;
    int extra = 0;
    QString event;
};

struct SimParticipant
{
    unsigned int userId = 0;
    QString name;
    bool self = false;
    bool videoOn = false;
    bool audioMuted = true;
    bool host = false;
    int joinDelay = 0;
    // Negative: the participant stays.
    int leaveDelay = -1;
};

struct SimRemoteShare
{
    unsigned int userId = 0;
    int startDelay = 0;
    // Negative: the share runs until the meeting ends.
    int endDelay = -1;
    // The share already runs when the meeting is entered: the sharing list holds the user from
    // the start and no start status comes. The local user's id makes it the local share.
    bool atEntry = false;
    // Operations (named as for the failure injection) whose first call in the meeting starts
    // the share, and whose first call while it runs ends it; the delays then count from those
    // calls. Empty: the delays count from entering the meeting.
    QString startAfter;
    QString endAfter;
};

// A device entry; a null entry of the scenario stands for a hole in the SDK's list.
struct SimDevice
{
    QString id;
    QString name;
    bool null = false;
};

// An injected failure: the operation returns `code`, or null/false when `null` is set.
struct SimInjection
{
    bool null = false;
    int code = 0;
};

struct SimScenario
{
    bool valid = true;
    QString error;

    int initResult = 0;
    QVector<SimStep> network;

    int authImmediateResult = 0;
    bool authResultForced = false;
    int authResult = 0;
    int authRefusedResult = 3;
    int authDelay = 150;

    int loginImmediateResult = 0;
    QVector<SimStep> loginStatuses;
    QVector<SimStep> emptyTokenLoginStatuses;
    int sessionEndedDelay = -1;
    int credentialExpiredDelay = -1;

    int joinResult = 0;
    bool joinRequiresLogin = false;
    QString meetingTopic;
    QVector<SimStep> meetingStatuses;
    QVector<SimStep> leaveStatuses;
    QVector<SimStep> endStatuses;

    QVector<SimParticipant> participants;

    bool canStartShare = true;
    int shareStartDelay = 100;
    int shareStopDelay = 100;
    QVector<SimRemoteShare> remoteShares;
    int shareRenderResult = 0;

    // Pictures per second that a shown video element draws; 0: once per change only.
    int videoFps = 10;

    QVector<SimDevice> cameras;
    QVector<SimDevice> microphones;
    QVector<SimDevice> speakers;

    QHash<QString, SimInjection> failures;

    // Null or empty text gives the built-in default scenario. A text that is not a JSON
    // object gives an invalid scenario, whose initialisation fails.
    static SimScenario fromJson(const QByteArray& text);
    static SimScenario builtIn();
    // The local participant; the scenario always has one.
    const SimParticipant& self() const;

private:
    void read(const QJsonObject& root);
};
