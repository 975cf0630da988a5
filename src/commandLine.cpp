#include "commandLine.h"

#include "agentSettings.h"
#include "common/log.h"
#include "controllerAddress.h"
#include "userNotice.h"

#include "kuvos/system.h"

#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

const char* const usage = R"(Usage: kuvagent [--help | --version]

The KUV agent connects to the controller at ws://%1:%2, takes its JSON
commands and runs the meeting SDK for it, reporting every step. Start the controller
first: the agent tries to connect once at start and, until it has been connected, does
not try again. Other arguments are Qt's (for instance -platform offscreen).
)";

QString sourceText(const QString& source, bool usable)
{
    if (source.isEmpty()) {
        return QStringLiteral("missing");
    }
    return usable ? QStringLiteral("from %1").arg(source)
                  : QStringLiteral("from %1, but not 36 letters and digits").arg(source);
}

QString presence(const QString& path)
{
    return QFileInfo::exists(path) ? QStringLiteral("present") : QStringLiteral("not present");
}

QString settingsText()
{
    const AgentSettings& settings = AgentSettings::instance();
    const QString file = AgentSettings::defaultFilePath();
    const QString logFolder = QString::fromStdString(logFolderPath());
    const QString levelFile = QString::fromStdString(logLevelFilePath());
    const int level =
        levelFile.isEmpty() ? 0 : kuvos::system().readProfileInt(levelFile.toStdString(), "Log", "Level", 0);
    QString text = QStringLiteral("\nSettings:\n");
    text += QStringLiteral("  application key     %1\n")
                .arg(sourceText(settings.keySource(), settings.keyUsable()));
    text += QStringLiteral("  application secret  %1\n")
                .arg(sourceText(settings.secretSource(), settings.secretUsable()));
    text +=
        QStringLiteral("                      (environment KUV_APP_KEY and KUV_APP_SECRET; for each one\n"
                       "                      not set there, appKey= and appSecret= in section [sdk] of\n"
                       "                      the settings file; neither value is ever shown or logged)\n");
    text += QStringLiteral("  settings file       %1 (%2)\n").arg(file, presence(file));
    text += QStringLiteral("  log folder          %1 (%2; a file per day, YYYY-MM-DD.log)\n")
                .arg(logFolder, presence(logFolder));
    text += QStringLiteral("  log level           %1 (%2), section [Log], key Level: now %3 (%4)\n")
                .arg(levelFile, presence(levelFile))
                .arg(level)
                .arg(level >= static_cast<int>(logInfo)
                         ? QStringLiteral("errors and information")
                         : QStringLiteral("errors only; 2 adds information lines"));
    return text;
}

bool given(int argc, char** argv, const char* option, const char* shortOption)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0 || (shortOption && std::strcmp(argv[i], shortOption) == 0)) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace commandLine {

bool answered(int argc, char** argv, int* exitCode)
{
    QString text;
    if (given(argc, argv, "--help", "-h")) {
        text =
            QString::fromUtf8(usage).arg(QLatin1String(controllerAddress::host)).arg(controllerAddress::port);
    } else if (given(argc, argv, "--version", nullptr)) {
        text = QStringLiteral("kuvagent %1\n").arg(QLatin1String(KUV_VERSION));
    } else {
        return false;
    }
    text += settingsText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    *exitCode = 0;
    return true;
}

void reportSettingProblems()
{
    for (const QString& problem : AgentSettings::instance().problems()) {
        tellUser(fileNameOf(__FILE__), __LINE__,
                 problem + QStringLiteral("; the SDK will refuse the authentication"));
    }
}

} // namespace commandLine
