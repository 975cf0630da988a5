#include <QApplication>

#include <gtest/gtest.h>

// Every test executable runs its cases inside one application object, so Qt's sockets,
// timers and windows work; without a display Qt draws off screen.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // No test types text: without an input method Qt loads no D-Bus plugin that would be
    // unloaded at exit with allocations still held (reported as leaks from an unknown module).
    if (qEnvironmentVariableIsEmpty("QT_IM_MODULE")) {
        qputenv("QT_IM_MODULE", "none");
    }
    // Nor does any test draw with OpenGL: the GLX integration's libraries are unloaded at
    // exit with a buffer still held, which no suppression can match.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
