#include "application.h"
#include "common/log.h"

#include <QtGlobal>

#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    // The agent draws nothing with GL: without this Qt's X11 GL integration loads a software
    // GL driver of about 45 MB into it (the variable means nothing elsewhere).
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    theLog = std::make_shared<CLog>();
    std::thread logThread(&CLog::run, theLog);
    {
        Application app(argc, argv);
        app.run();
        theLog->stop();
        if (logThread.joinable()) {
            logThread.join();
        }
    }
    return 0;
}
