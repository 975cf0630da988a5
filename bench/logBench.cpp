// What one writeLog costs the calling thread, for a line that is written and for one that the
// configured level filters out, beside two baselines measured in the same run: a plain
// snprintf of the same line, and a read of kuv.ini without the level cache (what consulting
// the file at every call would cost without it). Also how many lines per second the writer
// appends. Runs on the platform's own services with HOME in a temporary folder, so the real
// Documents folder is not touched.

#include "common/log.h"

#include "kuvos/system.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

template <typename Body> double nanosecondsPerCall(int calls, Body body)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        body(i);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

} // namespace

int main()
{
    std::string pattern = (fs::temp_directory_path() / "kuvbench-XXXXXX").string();
    const std::string home = mkdtemp(pattern.data());
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");

    kuvos::System& system = kuvos::system();
    const char separator = system.pathSeparator();
    const std::string folder = documentsPath(std::string(1, separator) + "KUVLog");
    fs::create_directories(folder);
    const std::string ini = folder + separator + "kuv.ini";
    std::ofstream(ini) << "[Log]\nLevel=0\n";
    // A configuration written long ago, as it is while the agent runs.
    fs::last_write_time(ini, fs::file_time_type::clock::now() - std::chrono::hours(1));

    volatile int sink = 0;
    char buffer[256];
    const double formatting = nanosecondsPerCall(200000, [&](int i) {
        sink = sink + std::snprintf(buffer, sizeof buffer, "%s[INFO][%s(%d)] bench line %d",
                                    "2026-12-30 10:00:00", fileNameOf(__FILE__), __LINE__, i);
    });
    const double profileRead =
        nanosecondsPerCall(20000, [&](int) { sink = sink + system.readProfileInt(ini, "Log", "Level", 0); });

    theLog = std::make_shared<CLog>();
    std::thread writer([log = theLog] { log->run(); });
    const double filtered = nanosecondsPerCall(200000, [](int i) {
        writeLog(2, "[INFO][%s(%d)] bench line %d", fileNameOf(__FILE__), __LINE__, i);
    });
    const double written = nanosecondsPerCall(100000, [](int i) {
        writeLog(0, "[ERROR][%s(%d)] bench line %d", fileNameOf(__FILE__), __LINE__, i);
    });
    theLog->stop();
    writer.join();

    // What the writer thread does per queued line.
    const int appended = 20000;
    const double appending = nanosecondsPerCall(appended, [](int i) {
        theLog->writeLine("2026-12-30 10:00:00[ERROR][logBench.cpp(1)] bench line " + std::to_string(i));
    });
    theLog.reset();

    std::printf("snprintf of the line (baseline)      %9.0f ns\n", formatting);
    std::printf("uncached kuv.ini read (baseline)     %9.0f ns\n", profileRead);
    std::printf("writeLog, filtered out by the level  %9.0f ns  (%.2f x snprintf, %.3f x ini read)\n",
                filtered, filtered / formatting, filtered / profileRead);
    std::printf("writeLog, queued for writing         %9.0f ns  (%.2f x snprintf, %.3f x ini read)\n",
                written, written / formatting, written / profileRead);
    std::printf("writer thread                        %9.0f lines/s (%.0f ns per line)\n", 1e9 / appending,
                appending);

    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
