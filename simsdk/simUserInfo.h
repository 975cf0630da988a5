/*
 * Declares the participant record with two sides: the overridden getters, which go through a
 * SimCall, and the inline accessors and public fields, which reach the data directly.
 */
#pragma once

// One participant's record.

#include "simObject.h"

#include <QString>

#include <string>

#include "kuvsdk/kuvObjects.h"

class SimUserInfo final : public KUVSDK::IUserInfo, public SimObject
{
public:
    SimUserInfo(unsigned int userId, const QString& name, bool self, bool host);

    unsigned int GetUserId() override;
    int GetRole() override;
    bool IsHost() override;
    bool IsInWaitingRoom() override;
    bool IsVideoOn() override;
    bool IsAudioMuted() override;
    bool IsTalking() override;
    bool IsMySelf() override;
    bool IsRaisingHand() override;
    int GetAudioKind() override;
    bool IsSharing() override;
    const wchar_t* GetAvatarPath() override;
    const wchar_t* GetUserName() override;

    unsigned int id() const { return userId; }
    bool self() const { return mySelf; }
    bool isHost() const { return host; }
    bool videoOn = false;
    // Participants start muted, so IsTalking is false until this is cleared.
    bool audioMuted = true;
    bool sharing = false;
    bool handRaised = false;
    // Counts only while host is false.
    bool coHost = false;
    // Copies the text, which must not be null. Pointers obtained from name before may no longer be
    // valid afterwards.
    void rename(const wchar_t* name) { userName = name; }
    const wchar_t* name() const { return userName.c_str(); }

private:
    unsigned int userId;
    std::wstring userName;
    // Set by the constructor only, like host and the id.
    bool mySelf;
    bool host;
};
