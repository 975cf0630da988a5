#include "common/log.h"

#include <memory>

// Creates the log and leaves main: the log's last reference goes in the static destructors,
// as in the agent. Started by the log tests in a process of its own.
int main()
{
    theLog = std::make_shared<CLog>();
    return 0;
}
