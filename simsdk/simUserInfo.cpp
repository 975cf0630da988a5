/*
 * Answers questions about one participant from stored fields. Each getter opens a SimCall with its
 * own position, returns the refusal that fits its return type if the call is refused, and
 * otherwise passes the value out through the same SimCall. Video, mute, sharing and raised hand
 * come from public fields set from outside, while a few answers are fixed.
 */
#include "simUserInfo.h"

#include "simCall.h"

namespace {

// The values GetRole answers with.
enum UserRole
{
    RoleAttendee = 0,
    RoleHost = 1,
    RoleCoHost = 2,
};

// Everybody is on computer audio.
constexpr int AudioComputer = 1;

} // namespace

// The name is kept as a wide string so that GetUserName and name can give out a pointer to its
// characters.
SimUserInfo::SimUserInfo(unsigned int userId, const QString& name, bool self, bool host)
    : SimObject("UserInfo"), userId(userId), userName(name.toStdWString()), mySelf(self), host(host)
{
}

unsigned int SimUserInfo::GetUserId()
{
    SimCall call(this, 0, "GetUserId");
    if (call.refused()) {
        return call.refuseNumber();
    }
    return call.number(userId);
}

int SimUserInfo::GetRole()
{
    SimCall call(this, 1, "GetRole");
    if (call.refused()) {
        return call.refuse();
    }
    // Host wins over co-host: with both flags set the answer is RoleHost, 1, not 2.
    return call.code(host ? RoleHost : coHost ? RoleCoHost : RoleAttendee);
}

bool SimUserInfo::IsHost()
{
    SimCall call(this, 2, "IsHost");
    if (call.refused()) {
        return call.refuseFlag();
    }
    // False for a co-host, who is told apart only by GetRole.
    return call.flag(host);
}

bool SimUserInfo::IsInWaitingRoom()
{
    SimCall call(this, 3, "IsInWaitingRoom");
    if (call.refused()) {
        return call.refuseFlag();
    }
    // Fixed: no participant is ever in the waiting room.
    return call.flag(false);
}

bool SimUserInfo::IsVideoOn()
{
    SimCall call(this, 4, "IsVideoOn");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(videoOn);
}

bool SimUserInfo::IsAudioMuted()
{
    SimCall call(this, 5, "IsAudioMuted");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(audioMuted);
}

bool SimUserInfo::IsTalking()
{
    SimCall call(this, 6, "IsTalking");
    if (call.refused()) {
        return call.refuseFlag();
    }
    // Derived from the mute state: whoever is unmuted counts as talking the whole time.
    return call.flag(!audioMuted);
}

bool SimUserInfo::IsMySelf()
{
    SimCall call(this, 7, "IsMySelf");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(mySelf);
}

bool SimUserInfo::IsRaisingHand()
{
    SimCall call(this, 8, "IsRaisingHand");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(handRaised);
}

int SimUserInfo::GetAudioKind()
{
    SimCall call(this, 9, "GetAudioKind");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(AudioComputer);
}

bool SimUserInfo::IsSharing()
{
    SimCall call(this, 10, "IsSharing");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(sharing);
}

const wchar_t* SimUserInfo::GetAvatarPath()
{
    SimCall call(this, 11, "GetAvatarPath");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(L"");
}

const wchar_t* SimUserInfo::GetUserName()
{
    SimCall call(this, 12, "GetUserName");
    if (call.refused()) {
        return call.refuseText();
    }
    // The pointer leads into userName, whose buffer a later rename may replace.
    return call.text(userName.c_str());
}
