#include "sdk/uiThread.h"

#include <QCoreApplication>
#include <QThread>

bool onUiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() == application->thread();
}
