// The simulated SDK draws into the HWNDs it is handed, under Wine or Windows: the participants'
// pictures, the camera preview and the shared screen, seen on the screen through GDI. Its
// scenario and trace come from KUVSIM_SCENARIO and KUVSIM_TRACE, given as Windows paths.
//
// Usage: win_canvas_test, with KUVSIM_SCENARIO naming examples/scenarios/init-failure.json and
// KUVSIM_TRACE a file that does not exist yet.

#include "check.h"
#include "waitFor.h"

#include "kuvsdk/kuvsdk.h"
#include "screenGrab.h"
#include "simsdk/simControl.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>
#include <QWindow>

#include <windows.h>

#include <memory>
#include <vector>

using namespace KUVSDK;

namespace {

const unsigned int pupil = 7;
// Pictures at `fps` a second; 0: one picture per change only.
QByteArray scenarioAt(int fps)
{
    return QStringLiteral(R"({
    "participants": [
        {"userId": 100, "name": "13800000000", "self": true},
        {"userId": 7, "name": "13900000007 Zhao", "videoOn": true, "joinDelay": 0}
    ],
    "share": {"remote": [{"userId": 7, "atEntry": true}]},
    "devices": {"cameras": [{"id": "cam-a", "name": "Camera A"}]},
    "video": {"fps": %1}
})")
        .arg(fps)
        .toUtf8();
}

unsigned int pupilColour()
{
    return kuvsim_user_colour(pupil);
}

bool waitWithEvents(const std::function<bool()>& condition)
{
    return waitFor(condition, std::chrono::seconds(20),
                   [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

Rect rectOf(int left, int top, int right, int bottom)
{
    Rect rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    return rect;
}

// A white window without a frame, above the others, whose client area is the canvas' parent.
class Host final
{
public:
    Host()
    {
        widget.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        widget.setStyleSheet(QStringLiteral("background: white"));
        widget.setGeometry(60, 60, 400, 300);
        widget.show();
    }

    HWND window() const { return reinterpret_cast<HWND>(widget.winId()); }
    WindowHandle handle() const { return reinterpret_cast<WindowHandle>(widget.winId()); }

    // What the screen shows of the host's client rectangle `area`.
    QImage look(const Rect& area) const
    {
        POINT origin{area.left, area.top};
        ClientToScreen(window(), &origin);
        ScreenGrab grab(area.right - area.left, area.bottom - area.top);
        return grab.take(origin.x, origin.y).copy();
    }

    POINT onScreen(int x, int y) const
    {
        POINT point{x, y};
        ClientToScreen(window(), &point);
        return point;
    }

    QWidget widget;
};

// The part of the picture's pixels that have exactly this colour (0xRRGGBB).
double shareOf(const QImage& picture, unsigned int colour)
{
    if (picture.isNull()) {
        return 0.0;
    }
    long long same = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            same += (row[x] & 0xffffff) == colour;
        }
    }
    return double(same) / (double(picture.width()) * picture.height());
}

// A live picture there changes what the screen shows.
bool changes(const Host& host, const Rect& area)
{
    const QImage first = host.look(area);
    return waitWithEvents([&] { return host.look(area) != first; });
}

struct MeetingListener final : IMeetingServiceEvent
{
    void onMeetingStatusChanged(int status, int) override
    {
        statuses.push_back(status);
        onGuiThread = onGuiThread && GetCurrentThreadId() == guiThread;
    }
    void onNetworkQualityWarning(int) override {}
    void onMeetingNotice(int, int, int) override {}
    void onHostChanged(unsigned int) override {}
    void onMeetingTopicChanged(const wchar_t*) override {}

    DWORD guiThread = GetCurrentThreadId();
    std::vector<int> statuses;
    bool onGuiThread = true;
};

// The scenario file of the environment makes the initialisation fail; the trace file gets it.
void checkEnvironment()
{
    InitParam init;
    CHECK_EQ(KUV_InitSDK(&init), 3);
    QFile trace(qEnvironmentVariable("KUVSIM_TRACE"));
    if (!CHECK(trace.open(QIODevice::ReadOnly))) {
        return;
    }
    bool initSeen = false;
    while (!trace.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(trace.readLine()).object();
        initSeen = initSeen || (line.value(QStringLiteral("op")) == QLatin1String("KUV_InitSDK") &&
                                line.value(QStringLiteral("result")) == 3);
    }
    CHECK(initSeen);
}

// A container over the whole host, with one element showing the pupil in `area`, once its
// picture is on the screen.
struct ShownPupil
{
    ICustomizedVideoContainer* container = nullptr;
    INormalVideoRenderElement* element = nullptr;
};

ShownPupil showPupil(Host& host, ICustomizedUIMgr* manager, const Rect& area)
{
    ShownPupil shown;
    CHECK_EQ(manager->CreateVideoContainer(&shown.container, host.handle(), rectOf(0, 0, 400, 300)), 0);
    if (!CHECK(shown.container != nullptr)) {
        return shown;
    }
    CHECK_EQ(shown.container->Show(), 0);
    IVideoRenderElement* created = nullptr;
    CHECK_EQ(shown.container->CreateVideoElement(&created, VideoElementNormal), 0);
    shown.element = dynamic_cast<INormalVideoRenderElement*>(created);
    if (!CHECK(shown.element != nullptr)) {
        return shown;
    }
    CHECK_EQ(shown.element->Subscribe(pupil), 0);
    CHECK_EQ(shown.element->SetRect(area), 0);
    CHECK_EQ(shown.element->Show(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(area), pupilColour()) > 0.5; }));
    return shown;
}

void checkVideoElements(Host& host, ICustomizedUIMgr* manager)
{
    const Rect first = rectOf(20, 20, 220, 140);
    const ShownPupil shown = showPupil(host, manager, first);
    if (!shown.element) {
        return;
    }
    CHECK(changes(host, first));
    // The container's own window covers its whole rectangle; the picture only the element's.
    CHECK(shareOf(host.look(rectOf(300, 200, 400, 300)), 0xffffff) < 0.05);
    CHECK(shareOf(host.look(rectOf(300, 200, 400, 300)), pupilColour()) < 0.05);

    // The mouse goes to the caller's window, not to the SDK's window over it.
    CHECK(WindowFromPoint(host.onScreen(120, 80)) == host.window());

    // Hidden, the host shows through again; shown, the picture comes back.
    CHECK_EQ(shown.container->Hide(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(first), 0xffffff) > 0.95; }));
    CHECK_EQ(shown.container->Show(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(first), pupilColour()) > 0.5; }));

    // A new rectangle takes the picture with it, inside a resized container.
    const Rect moved = rectOf(220, 160, 380, 280);
    CHECK_EQ(shown.container->Resize(rectOf(0, 0, 400, 300)), 0);
    CHECK_EQ(shown.element->SetRect(moved), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(moved), pupilColour()) > 0.5; }));

    CHECK_EQ(shown.container->Release(1), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(moved), 0xffffff) > 0.95; }));
}

void checkShareRender(Host& host, ICustomizedUIMgr* manager)
{
    const Rect area = rectOf(100, 40, 380, 260);
    IShareRenderElement* share = nullptr;
    CHECK_EQ(manager->CreateShareRender(&share, host.handle(), area), 0);
    if (!CHECK(share != nullptr)) {
        return;
    }
    CHECK_EQ(share->SetUserId(pupil), 0);
    CHECK_EQ(share->Show(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(area), 0xffffff) < 0.9; }));
    CHECK(changes(host, area));
    CHECK_EQ(share->Hide(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(area), 0xffffff) > 0.95; }));
    CHECK_EQ(manager->DestroyShareRender(share), 0);
}

void checkPreview(Host& host)
{
    ISettingService* settings = nullptr;
    KUV_CreateSettingService(&settings);
    if (!CHECK(settings != nullptr)) {
        return;
    }
    ITestVideoDeviceHelper* helper = settings->GetVideoSettings()->GetTestVideoDeviceHelper();
    if (!CHECK(helper != nullptr)) {
        return;
    }
    const Rect area = rectOf(20, 160, 234, 280);
    CHECK_EQ(helper->SetVideoPreviewParentWnd(host.handle(), area), 0);
    CHECK_EQ(helper->StartPreview(L"cam-a"), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(area), 0xffffff) < 0.9; }));
    CHECK(changes(host, area));
    // The preview's window goes with it.
    CHECK_EQ(helper->StopPreview(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(area), 0xffffff) > 0.95; }));
    KUV_DestroySettingService(settings);
}

// A caller's window destroyed before the SDK's objects in it takes the SDK's window with it;
// releasing them afterwards is still safe.
void checkParentGoneFirst(ICustomizedUIMgr* manager)
{
    auto host = std::make_unique<Host>();
    CHECK(waitWithEvents([&] { return host->widget.windowHandle()->isExposed(); }));
    ICustomizedVideoContainer* container = nullptr;
    CHECK_EQ(manager->CreateVideoContainer(&container, host->handle(), rectOf(0, 0, 400, 300)), 0);
    if (!CHECK(container != nullptr)) {
        return;
    }
    CHECK_EQ(container->Show(), 0);
    const HWND window = host->window();
    host.reset();
    CHECK(!IsWindow(window));
    CHECK_EQ(container->Hide(), 0);
    CHECK_EQ(container->Resize(rectOf(0, 0, 100, 100)), 0);
    CHECK_EQ(container->Release(1), 0);
}

// A picture drawn once stays: the caller's own painting leaves the SDK's window alone, and the
// window paints the picture again from its copy when Windows asks.
void checkStillPictureIsPaintedAgain(Host& host, ICustomizedUIMgr* manager)
{
    const Rect area = rectOf(20, 20, 220, 140);
    const ShownPupil shown = showPupil(host, manager, area);
    if (!shown.element) {
        return;
    }
    // Qt paints the whole host at once: around the SDK's window, not over it.
    host.widget.repaint();
    CHECK(shareOf(host.look(area), pupilColour()) > 0.5);

    // Shown again, the SDK's window is painted from its copy: nothing draws a new picture.
    CHECK_EQ(shown.container->Hide(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(area), 0xffffff) > 0.95; }));
    CHECK_EQ(shown.container->Show(), 0);
    CHECK(waitWithEvents([&] { return shareOf(host.look(area), pupilColour()) > 0.5; }));
    CHECK_EQ(shown.container->Release(1), 0);
}

// Initialises the SDK with the scenario, joins and waits for the meeting; the UI manager, or
// null.
ICustomizedUIMgr* enterMeeting(const QByteArray& scenario, MeetingListener& listener)
{
    kuvsim_reset(scenario.constData());
    InitParam init;
    init.enableCustomizedUI = true;
    CHECK_EQ(KUV_InitSDK(&init), 0);
    IMeetingService* meeting = nullptr;
    KUV_CreateMeetingService(&meeting);
    if (!CHECK(meeting != nullptr)) {
        return nullptr;
    }
    meeting->SetEvent(&listener);
    JoinParam join;
    join.meetingNumber = 12345678901LL;
    CHECK_EQ(meeting->Join(&join), 0);
    CHECK(waitWithEvents([&] { return !listener.statuses.empty() && listener.statuses.back() == 3; }));
    CHECK(listener.onGuiThread);
    // The pupil arrives with an event of its own, after the meeting is entered.
    IMeetingParticipantsController* participants = meeting->GetParticipantsController();
    CHECK(participants && waitWithEvents([&] { return participants->GetUserByUserId(pupil) != nullptr; }));
    ICustomizedUIMgr* manager = nullptr;
    CHECK_EQ(KUV_CreateCustomizedUIMgr(&manager), 0);
    if (!CHECK(manager != nullptr)) {
        return nullptr;
    }
    CHECK_EQ(manager->Init(), 0);
    return manager;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Host host;
    CHECK(waitWithEvents([&] { return host.widget.windowHandle()->isExposed(); }));
    CHECK(waitWithEvents([&] { return shareOf(host.look(rectOf(0, 0, 400, 300)), 0xffffff) > 0.99; }));

    checkEnvironment();
    MeetingListener listener;
    if (ICustomizedUIMgr* manager = enterMeeting(scenarioAt(10), listener)) {
        checkVideoElements(host, manager);
        checkShareRender(host, manager);
        checkParentGoneFirst(manager);
    }
    MeetingListener stillListener;
    if (ICustomizedUIMgr* manager = enterMeeting(scenarioAt(0), stillListener)) {
        checkStillPictureIsPaintedAgain(host, manager);
    }
    checkPreview(host);
    kuvsim_reset(nullptr);
    return check::finish("win32-canvas");
}
