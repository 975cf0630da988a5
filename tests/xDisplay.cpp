/*
 * Detects a window manager by asking xprop for the root's check property; a missing xprop or five
 * seconds without an end counts as none.
 */
#include "xDisplay.h"

#include <QGuiApplication>
#include <QProcess>

bool hasWindowManager()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return false;
    }
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
}
