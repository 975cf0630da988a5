#pragma once

// The local share and the remote shares of the scenario.

#include "simList.h"
#include "simObject.h"
#include "simScenario.h"

#include <QJsonObject>

#include <functional>
#include <vector>

#include "kuvsdk/kuvObjects.h"

class SimMeetingService;

class SimShareController final : public KUVSDK::IMeetingShareController, public SimObject
{
public:
    explicit SimShareController(SimMeetingService* meeting);

    int SetEvent(KUVSDK::IMeetingShareCtrlEvent* listener) override;
    int StartWindowShare(KUVSDK::WindowHandle window) override;
    int StartMonitorShare(const wchar_t* monitorName) override;
    int StartWhiteboardShare() override;
    int StartPortionShare(KUVSDK::Rect area) override;
    int PauseShare() override;
    int ResumeShare() override;
    bool IsSharePaused() override;
    int SetShareFrameRate(int framesPerSecond) override;
    int GetShareFrameRate() override;
    int StopShare() override;
    int LockShare(bool locked) override;
    bool IsShareLocked() override;
    int EnableShareSound(bool enabled) override;
    bool IsShareSoundEnabled() override;
    int EnableOptimizeForVideo(bool enabled) override;
    bool IsOptimizeForVideoEnabled() override;
    bool IsSharingOut() override;
    KUVSDK::IUserIdList* GetSharingUserList() override;
    int ShowSharingToolbar(bool shown) override;
    int SetMultiShare(bool allowed) override;
    bool IsMultiShare() override;
    bool CanStartShare() override;

    // The scenario's remote shares, from entering the meeting on.
    void scheduleRemoteShares();
    // The meeting is over: nobody shares any more.
    void clear();
    bool isSharing(unsigned int userId) const;
    // A participant who leaves while sharing ends the share: status 3 follows the departure.
    void sharerLeft(unsigned int userId);

private:
    int startLocal(int position, const char* op, const QJsonObject& args, bool argumentMissing);
    // `started` runs when the status takes effect, before the listener hears of it.
    void scheduleStatus(int delay, int status, unsigned int userId, std::function<void()> started = {});
    void startRemote(const SimRemoteShare& share);
    void endRemote(const SimRemoteShare& share);
    // Runs the action at the next call of the operation in this meeting.
    void watchCall(const QString& name, std::function<void()> action);
    void setSharing(unsigned int userId, bool sharing);

    SimMeetingService* meeting;
    KUVSDK::IMeetingShareCtrlEvent* listener = nullptr;
    SimList<unsigned int>* sharingList;
    std::vector<unsigned int> sharers;
    // A local start or stop was accepted and its status is on its way.
    bool localStartRequested = false;
    bool localSharing = false;
    unsigned int localStart = 0;
    bool paused = false;
    bool locked = false;
    bool sound = false;
    bool optimizeForVideo = false;
    bool toolbar = true;
    bool multiShare = false;
    int frameRate = 10;
};
