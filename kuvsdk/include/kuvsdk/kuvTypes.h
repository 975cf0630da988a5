#pragma once

// Plain types shared by the meeting SDK's interfaces: result codes, status values, the native
// window handle, rectangles, lists and the records that callers fill.
//
// Records are laid out for a 32-bit little-endian process with 4-byte alignment; the asserts at
// the end pin every size and offset there. On 64-bit builds pointers widen, so only the order
// of the fields and the positions that pointers do not move are checked.

#include <cstddef>

namespace KUVSDK {

// Result codes of the SDK's operations; 0 is success.
enum ErrorCode : int
{
    ErrSuccess = 0,
    ErrFailed = 1,
    ErrWrongUsage = 2,
    ErrInvalidArgument = 3,
    ErrNotAuthenticated = 4,
    ErrNoMemory = 5,
    ErrServiceFailed = 6,
    ErrNotInitialised = 7,
    ErrNotInMeeting = 8,
    ErrNoDevice = 9,
    ErrDeviceBusy = 10,
    ErrNoPermission = 11,
    ErrTimeout = 12,
    ErrUnavailable = 13,
    ErrBusy = 14,
    ErrCreatedHidden = 15,
};

// Values of the meeting-status event.
enum MeetingStatus : int
{
    MeetingIdle = 0,
    MeetingJoining = 1,
    MeetingWaitingForHost = 2,
    MeetingInProgress = 3,
    MeetingLeaving = 4,
    MeetingReconnecting = 5,
    MeetingFailed = 6,
    MeetingEnded = 7,
};

// Values of the login-status event: 2 is logged in, anything above it a failure.
enum LoginStatus : int
{
    LoginIdle = 0,
    LoginInProgress = 1,
    LoginSucceeded = 2,
    LoginFailed = 3,
};

// Values of the sharing-status event.
enum ShareStatus : int
{
    ShareSelfStarted = 0,
    ShareSelfEnded = 1,
    ShareOtherStarted = 2,
    ShareOtherEnded = 3,
    ShareOtherResumed = 4,
};

// Arguments of IMeetingService::Leave.
enum LeaveKind : int
{
    LeaveMeeting = 0,
    EndMeeting = 1,
};

// Kinds for ICustomizedVideoContainer::CreateVideoElement.
enum VideoElementKind : int
{
    VideoElementPreview = 1,
    VideoElementActive = 2,
    VideoElementNormal = 3,
};

// A native window handle (HWND on Windows), pointer-sized on every platform.
typedef void* WindowHandle;

// A rectangle in the layout of the Windows RECT: four 32-bit integers, passed by value.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A sequence handed out by the SDK and owned by it; valid until the next call that hands out
// the same list.
template <class T> class IList
{
public:
    virtual int GetCount() = 0;
    virtual T GetItem(int index) = 0;
};

// Initialisation record, passed to KUV_InitSDK.
struct InitParam
{
    const wchar_t* serverDomain = nullptr;
    const wchar_t* brandName = nullptr;
    const wchar_t* supportUrl = nullptr;
    void* resourceInstance = nullptr;
    unsigned int languageId = 0;
    bool enableLogging = false;
    bool enableCustomizedUI = false;
    unsigned int windowIconId = 0;
    int logFileSizeMb = 5;
};

// Authentication record, passed to IAuthService::Auth.
struct AuthParam
{
    const wchar_t* appKey = nullptr;
    const wchar_t* appSecret = nullptr;
};

// Login kinds for LoginParam::loginKind.
enum LoginKind : unsigned int
{
    LoginWithPassword = 0,
    LoginWithToken = 1,
};

// Login record, passed to IAuthService::Login.
struct LoginParam
{
    unsigned int accountKind = 0;
    unsigned int rememberMe = 0;
    unsigned int loginKind = LoginWithPassword;
    const wchar_t* token = nullptr;
};

// Join record, passed to IMeetingService::Join.
struct JoinParam
{
    long long meetingNumber = 0;
    const wchar_t* meetingId = nullptr;
    const wchar_t* userName = nullptr;
    const wchar_t* password = nullptr;
    WindowHandle parentWindow = nullptr;
    unsigned int joinFlags = 0;
    bool videoOff = false;
    bool audioOff = false;
};

static_assert(sizeof(Rect) == 16, "Rect is four 32-bit integers");
static_assert(sizeof(wchar_t*) == sizeof(void*), "texts are passed as plain pointers");

static_assert(offsetof(InitParam, brandName) == sizeof(void*), "InitParam field order");
static_assert(offsetof(InitParam, supportUrl) == 2 * sizeof(void*), "InitParam field order");
static_assert(offsetof(InitParam, resourceInstance) == 3 * sizeof(void*), "InitParam field order");
static_assert(offsetof(InitParam, languageId) == 4 * sizeof(void*), "InitParam field order");
static_assert(offsetof(InitParam, enableLogging) == 4 * sizeof(void*) + 4, "InitParam field order");
static_assert(offsetof(InitParam, enableCustomizedUI) == 4 * sizeof(void*) + 5, "InitParam field order");
static_assert(offsetof(InitParam, windowIconId) == 4 * sizeof(void*) + 8, "InitParam field order");
static_assert(offsetof(InitParam, logFileSizeMb) == 4 * sizeof(void*) + 12, "InitParam field order");
static_assert(offsetof(AuthParam, appSecret) == sizeof(void*), "AuthParam field order");
static_assert(offsetof(LoginParam, rememberMe) == 4, "LoginParam field order");
static_assert(offsetof(LoginParam, loginKind) == 8, "LoginParam field order");
static_assert(offsetof(JoinParam, meetingId) == 8, "JoinParam field order");

static_assert(sizeof(void*) != 4 || sizeof(InitParam) == 32, "InitParam is 32 bytes");
static_assert(sizeof(void*) != 4 || offsetof(InitParam, languageId) == 16, "InitParam layout");
static_assert(sizeof(void*) != 4 || offsetof(InitParam, enableLogging) == 20, "InitParam layout");
static_assert(sizeof(void*) != 4 || offsetof(InitParam, enableCustomizedUI) == 21, "InitParam layout");
static_assert(sizeof(void*) != 4 || offsetof(InitParam, windowIconId) == 24, "InitParam layout");
static_assert(sizeof(void*) != 4 || offsetof(InitParam, logFileSizeMb) == 28, "InitParam layout");
static_assert(sizeof(void*) != 4 || sizeof(AuthParam) == 8, "AuthParam is 8 bytes");
static_assert(sizeof(void*) != 4 || offsetof(AuthParam, appSecret) == 4, "AuthParam layout");
static_assert(sizeof(void*) != 4 || sizeof(LoginParam) == 16, "LoginParam is 16 bytes");
static_assert(sizeof(void*) != 4 || offsetof(LoginParam, token) == 12, "LoginParam layout");
static_assert(sizeof(void*) != 4 || sizeof(JoinParam) == 32, "JoinParam is 32 bytes");
static_assert(sizeof(void*) != 4 || offsetof(JoinParam, userName) == 12, "JoinParam layout");
static_assert(sizeof(void*) != 4 || offsetof(JoinParam, password) == 16, "JoinParam layout");
static_assert(sizeof(void*) != 4 || offsetof(JoinParam, parentWindow) == 20, "JoinParam layout");
static_assert(sizeof(void*) != 4 || offsetof(JoinParam, joinFlags) == 24, "JoinParam layout");
static_assert(sizeof(void*) != 4 || offsetof(JoinParam, videoOff) == 28, "JoinParam layout");
static_assert(sizeof(void*) != 4 || offsetof(JoinParam, audioOff) == 29, "JoinParam layout");

} // namespace KUVSDK
