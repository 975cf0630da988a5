#include "userNotice.h"

#include "common/log.h"

#include <cstdio>

void tellUser(const char* sourceFile, int line, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stderr, "kuvagent: %s\n", utf8.constData());
    std::fflush(stderr);
    writeLog(logError, "[ERROR][%s(%d)] %s", sourceFile, line, utf8.constData());
}
