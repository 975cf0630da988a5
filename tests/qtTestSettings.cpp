#include "qtTestSettings.h"

#include <QByteArray>
#include <QtGlobal>

void useQtTestSettings()
{
    // Without a display Qt draws off screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The tests draw nothing with OpenGL. Qt's GLX integration would load the system's GL
    // driver, which is unloaded at exit while still holding allocations; the leak check then
    // reports them from an unknown module, where no suppression by library name can match.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
}
