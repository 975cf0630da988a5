#include "qtTestSettings.h"

#include <gtest/gtest.h>

// For the executables whose cases build the agent's own Application, one after the other:
// the application object belongs to each case, so this main makes none.
int main(int argc, char** argv)
{
    useQtTestSettings();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
