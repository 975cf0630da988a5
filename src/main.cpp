#include "application.h"
#include "common/log.h"

#include <memory>
#include <thread>

int main(int argc, char** argv)
{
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
