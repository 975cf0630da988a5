// What the log costs, each figure beside its floor measured in the same run: spdlog's
// asynchronous logger writing the same 221-byte line to a file (the same time stamp layout,
// the same text). Rounds alternate between the two and the medians are printed.
//   - writeLog of a line that is written, on the calling thread, against spdlog's call;
//   - writeLog of a line that the level filters out, against spdlog's filtered call (a line
//     per round, and on another thread than the one that set the log up), and the part of it
//     that looks for a change notice of kuv.ini, beside the system call that would ask the OS
//     instead;
//   - the writer under load (one and four threads logging): lines per second from the first
//     call until the last line is in the file, against spdlog's worker; and the writer alone,
//     with the lines queued before it starts;
//   - a text far beyond the 12,288-byte bound: what recognising it costs, against measuring it;
//   - a change of kuv.ini taking effect at the very next call, each way.
// Runs on the platform's own services with HOME in a temporary folder, so the real Documents
// folder is not touched.

#include "common/log.h"

#include "kuvos/system.h"

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rounds = 7;
constexpr int producerCounts[] = {1, 4};
// Lines per run of the writer's figures: within the 8 MiB the log's queue holds, so that even a
// writer that falls behind loses none.
constexpr int loadLines = 30000;
// The agent's lines are about this long: a received command with its prefix and time stamp.
const std::string payload(221 - 19 - std::strlen("[INFO][logBench.cpp(100)] "), 'p');

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Body> double nanosecondsPerCall(int calls, Body body)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        body(i);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

std::uintmax_t sizeOf(const std::string& path)
{
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(path, missing);
    return missing ? 0 : size;
}

// Waits until the file holds at least bytes; the writers' own ways of telling differ.
void waitForSize(const std::string& path, std::uintmax_t bytes)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (sizeOf(path) < bytes && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

class Bench
{
public:
    Bench()
    {
        std::string pattern = (fs::temp_directory_path() / "kuvbench-XXXXXX").string();
        home = mkdtemp(pattern.data());
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        const char separator = kuvos::system().pathSeparator();
        folder = documentsPath(std::string(1, separator) + "KUVLog");
        fs::create_directories(folder);
        ini = folder + separator + "kuv.ini";
        // As installed: errors only, so that information lines are the filtered ones.
        setLevel(logError);
        // Written long ago, as it is while the agent runs (a cache of the file's time stamp
        // would distrust a fresh one).
        fs::last_write_time(ini, fs::file_time_type::clock::now() - std::chrono::hours(1));
        spdlogFile = home + "/spdlog.log";
        spdlog::init_thread_pool(1 << 16, 1);
        spdlogLogger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>("bench", spdlogFile);
        spdlogLogger->set_pattern("%Y-%m-%d %H:%M:%S%v");
        spdlogLogger->set_level(spdlog::level::info);
        startLog();
    }

    ~Bench()
    {
        stopLog();
        spdlogLogger.reset();
        spdlog::shutdown();
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    void setLevel(unsigned level) { std::ofstream(ini, std::ios::trunc) << "[Log]\nLevel=" << level << "\n"; }

    std::string logFile() const
    {
        return folder + kuvos::system().pathSeparator() + currentDateText() + ".log";
    }

    // The agent's queue and the spdlog queue both start empty and with their writers idle.
    void settle()
    {
        waitForSize(logFile(), sizeOf(logFile()));
        spdlogLogger->flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    double writtenLine(int calls)
    {
        return nanosecondsPerCall(calls, [](int) {
            writeLog(logError, "[INFO][%s(%d)] %s", fileNameOf(__FILE__), 100, payload.c_str());
        });
    }

    double spdlogWrittenLine(int calls)
    {
        return nanosecondsPerCall(calls, [this](int) {
            spdlogLogger->info("[INFO][{}({})] {}", fileNameOf(__FILE__), 100, payload);
        });
    }

    double filteredLine(int calls)
    {
        return nanosecondsPerCall(calls, [](int i) {
            writeLog(logInfo, "[INFO][%s(%d)] %s %d", fileNameOf(__FILE__), 100, payload.c_str(), i);
        });
    }

    // The same on a thread other than the one that set the log up, as the recorder's and the
    // SDK's threads log: the check is the same there.
    double filteredLineOnAnotherThread(int calls)
    {
        double result = 0;
        std::thread([&] {
            filteredLine(1);
            result = filteredLine(calls);
        }).join();
        return result;
    }

    double spdlogFilteredLine(int calls)
    {
        return nanosecondsPerCall(calls, [this](int i) {
            spdlogLogger->debug("[INFO][{}({})] {} {}", fileNameOf(__FILE__), 100, payload, i);
        });
    }

    // Lines per second from the first call until the last line is in the file, with several
    // threads logging at once so that the writer, not one caller, sets the pace.
    double writerLinesPerSecond(int lines, int producers)
    {
        const std::string path = logFile();
        const std::uintmax_t expected = sizeOf(path) + static_cast<std::uintmax_t>(lines) * 222;
        const Clock::time_point start = Clock::now();
        inThreads(lines, producers, [] {
            writeLog(logError, "[INFO][%s(%d)] %s", fileNameOf(__FILE__), 100, payload.c_str());
        });
        waitForSize(path, expected);
        return lines / std::chrono::duration<double>(Clock::now() - start).count();
    }

    double spdlogWriterLinesPerSecond(int lines, int producers)
    {
        const std::uintmax_t expected = sizeOf(spdlogFile) + static_cast<std::uintmax_t>(lines) * 222;
        const Clock::time_point start = Clock::now();
        inThreads(lines, producers,
                  [this] { spdlogLogger->info("[INFO][{}({})] {}", fileNameOf(__FILE__), 100, payload); });
        // spdlog writes through its file's buffer: the flush is queued behind the lines.
        spdlogLogger->flush();
        waitForSize(spdlogFile, expected);
        return lines / std::chrono::duration<double>(Clock::now() - start).count();
    }

    // The writer's own pace: the lines are queued before it starts.
    double writerAloneLinesPerSecond(int lines)
    {
        stopLog();
        theLog = std::make_shared<CLog>();
        const std::string path = logFile();
        const std::uintmax_t expected = sizeOf(path) + static_cast<std::uintmax_t>(lines) * 222;
        for (int i = 0; i < lines; ++i) {
            writeLog(logError, "[INFO][%s(%d)] %s", fileNameOf(__FILE__), 100, payload.c_str());
        }
        const Clock::time_point start = Clock::now();
        writer = std::thread([log = theLog] { log->run(); });
        waitForSize(path, expected);
        return lines / std::chrono::duration<double>(Clock::now() - start).count();
    }

    double overlongLine(const std::string& text, int calls)
    {
        return nanosecondsPerCall(
            calls, [&](int) { writeLog(logError, "[INFO][%s(%d)] %s", "x.cpp", 1, text.c_str()); });
    }

    // Whether a line logged at level 2 right after kuv.ini was set to level is in the file.
    bool lineAfterChange(unsigned level, const std::string& mark, double* callNs)
    {
        setLevel(level);
        const Clock::time_point start = Clock::now();
        writeLog(logInfo, "[INFO][%s(%d)] %s", fileNameOf(__FILE__), __LINE__, mark.c_str());
        *callNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        writeLog(logError, "[ERROR][%s(%d)] after %s", fileNameOf(__FILE__), __LINE__, mark.c_str());
        const std::string path = logFile();
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        std::string content;
        while (content.find("after " + mark) == std::string::npos && Clock::now() < deadline) {
            std::ifstream file(path, std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        return content.find("] " + mark + "\n") != std::string::npos;
    }

private:
    template <typename Body> static void inThreads(int calls, int producers, Body body)
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < producers; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < calls / producers; ++i) {
                    body();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    void startLog()
    {
        theLog = std::make_shared<CLog>();
        writer = std::thread([log = theLog] { log->run(); });
    }

    void stopLog()
    {
        theLog->stop();
        writer.join();
        theLog.reset();
    }

    std::string home;
    std::string folder;
    std::string ini;
    std::string spdlogFile;
    std::shared_ptr<spdlog::logger> spdlogLogger;
    std::thread writer;
};

void printRatio(const char* what, double ours, double floor, const char* unit)
{
    std::printf("%-44s %10.0f %-8s spdlog %10.0f %-8s ratio %6.2f\n", what, ours, unit, floor, unit,
                ours / floor);
}

} // namespace

int main()
{
    Bench bench;
    std::vector<double> written, spdlogWritten, filtered, filteredElsewhere, spdlogFiltered;
    std::vector<double> writer[std::size(producerCounts)], spdlogWriter[std::size(producerCounts)];
    std::vector<double> writerAlone;
    for (int round = 0; round < rounds; ++round) {
        bench.settle();
        written.push_back(bench.writtenLine(20000));
        bench.settle();
        spdlogWritten.push_back(bench.spdlogWrittenLine(20000));
        bench.settle();
        filtered.push_back(bench.filteredLine(200000));
        spdlogFiltered.push_back(bench.spdlogFilteredLine(200000));
        filteredElsewhere.push_back(bench.filteredLineOnAnotherThread(200000));
        std::printf(
            "round %d: filtered line %5.1f ns, on another thread %5.1f ns, spdlog's filtered line %5.1f ns,"
            " ratio %5.2f\n",
            round + 1, filtered.back(), filteredElsewhere.back(), spdlogFiltered.back(),
            filtered.back() / spdlogFiltered.back());
        std::fflush(stdout);
        for (std::size_t p = 0; p < std::size(producerCounts); ++p) {
            bench.settle();
            writer[p].push_back(bench.writerLinesPerSecond(loadLines, producerCounts[p]));
            bench.settle();
            spdlogWriter[p].push_back(bench.spdlogWriterLinesPerSecond(loadLines, producerCounts[p]));
        }
        bench.settle();
        writerAlone.push_back(bench.writerAloneLinesPerSecond(loadLines));
    }

    std::printf("medians of %d alternated rounds; one line is 221 bytes with its time stamp\n", rounds);
    printRatio("writeLog, written line (calling thread)", median(written), median(spdlogWritten), "ns");
    std::printf("%-44s %10.1f %-8s spdlog %10.1f %-8s ratio %6.2f\n", "writeLog, filtered line",
                median(filtered), "ns", median(spdlogFiltered), "ns",
                median(filtered) / median(spdlogFiltered));
    std::printf("%-44s %10.1f %-8s spdlog %10.1f %-8s ratio %6.2f\n", "  the same on another thread",
                median(filteredElsewhere), "ns", median(spdlogFiltered), "ns",
                median(filteredElsewhere) / median(spdlogFiltered));
    const std::unique_ptr<kuvos::FileWatch> watch = kuvos::system().watchFile(bench.logFile() + ".probe");
    volatile bool sink = false;
    const double check = nanosecondsPerCall(200000, [&](int) { sink = watch->quiet(); });
    const double askingOs = nanosecondsPerCall(200000, [&](int) { sink = watch->changedAskingOs(); });
    std::printf("  of which looking for a change notice of kuv.ini: %.0f ns"
                " (asking the OS instead, one system call: %.0f ns)\n",
                check, askingOs);
    for (std::size_t p = 0; p < std::size(producerCounts); ++p) {
        const std::string what =
            "writer under load, " + std::to_string(producerCounts[p]) + " thread(s) logging";
        printRatio(what.c_str(), median(writer[p]), median(spdlogWriter[p]), "lines/s");
    }
    std::printf("%-44s %10.0f lines/s (%d lines queued before it starts)\n", "writer alone",
                median(writerAlone), loadLines);

    const std::string overlong(1 << 20, 'x');
    const double overlongNs = bench.overlongLine(overlong, 200);
    const char* volatile text = overlong.c_str();
    volatile std::size_t measured = 0;
    const double measuring = nanosecondsPerCall(200, [&](int) { measured = std::strlen(text); });
    std::printf(
        "writeLog of a 1 MiB text (written as the fixed text) %8.0f ns   measuring the text alone %8.0f ns\n",
        overlongNs, measuring);

    struct Change
    {
        unsigned level;
        const char* mark;
        bool expected;
    };
    const Change changes[] = {{logError, "lowered-to-errors", false},
                              {logInfo, "raised-to-info", true},
                              {logError, "lowered-again", false}};
    for (const Change& change : changes) {
        double callNs = 0;
        const bool written = bench.lineAfterChange(change.level, change.mark, &callNs);
        std::printf(
            "kuv.ini set to Level=%u, the very next information line: %-11s (%s; that call %.0f ns)\n",
            change.level, written ? "written" : "filtered",
            written == change.expected ? "as set" : "NOT AS SET", callNs);
    }
    return 0;
}
