#include "application.h"
#include "commandLine.h"
#include "common/log.h"

#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    int helpExitCode = 0;
    if (commandLine::answered(argc, argv, &helpExitCode)) {
        return helpExitCode;
    }
    theLog = std::make_shared<CLog>();
    std::thread logThread(&CLog::run, theLog);
    commandLine::reportSettingProblems();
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
