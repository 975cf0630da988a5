#include "agentExit.h"
#include "application.h"
#include "commandLine.h"
#include "common/log.h"

#include <QtGlobal>
#include <kuvos/system.h>

#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    int helpExitCode = 0;
    if (commandLine::answered(argc, argv, &helpExitCode)) {
        return helpExitCode;
    }
    // The agent draws nothing with GL: without this Qt's X11 GL integration loads a software
    // GL driver of about 45 MB into it (the variable means nothing elsewhere).
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    theLog = std::make_shared<CLog>();
    std::thread logThread(&CLog::run, theLog);
    // Before the login token, the key and the secret are in memory.
    if (!kuvos::system().keepMemoryPrivate()) {
        writeLog(logError, "[ERROR][%s(%d)] The memory may reach core files", fileNameOf(__FILE__), __LINE__);
    }
    commandLine::reportSettingProblems();
    {
        Application app(argc, argv);
        watchExitRequests();
        app.run();
        finishRecording();
        theLog->stop();
        if (logThread.joinable()) {
            logThread.join();
        }
    }
    return 0;
}
