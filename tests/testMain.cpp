#include "qtTestSettings.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test executable runs its cases inside one application object, so Qt's sockets,
// timers and windows work.
int main(int argc, char** argv)
{
    useQtTestSettings();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
