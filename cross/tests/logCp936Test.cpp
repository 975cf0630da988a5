// The day's log under the Chinese ANSI code page (936), as on the machines the agent serves:
// the agent's own lines reach the file in UTF-8 whatever the code page, the over-long line's
// fixed text included, so the whole file is valid UTF-8. Run by scripts/cross-test.sh with
// that code page.

#include "check.h"
#include "common/log.h"
#include "waitFor.h"

#include "kuvos/system.h"
#include "memory/memorySystem.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <windows.h>

namespace {

// A file that cannot be opened reads as empty, so a caller can poll for a log that does not exist
// yet. Binary mode keeps CR LF as two bytes, which the searches below rely on.
std::string readFile(const std::string& path)
{
    std::string content;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return content;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        content.append(buffer, n);
    }
    std::fclose(file);
    return content;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
}

// Well-formed UTF-8: no stray continuation byte, no cut or over-long sequence, no surrogate.
bool isUtf8(const std::string& text)
{
    // The lead byte gives the sequence's length and its first bits. 0xC0 and 0xC1 could only start
    // over-long forms of ASCII, and a lead above 0xF4 would pass U+10FFFF, so both fall to the
    // last branch.
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned long point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte: with size 3, i 1 and extra 2 it is
        // 3, past the end, so the sequence is cut.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Six bits are added per byte: E5 88 9D gives 0x5, then 0x148, then 0x521D.
            point = (point << 6) | (next & 0x3F);
        }
        // Two-byte sequences need no test here, because leads from 0xC2 up already give at least
        // 0x80.
        if ((extra == 2 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (extra == 3 && (point < 0x10000 || point > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

int main()
{
    CHECK_EQ(static_cast<long long>(GetACP()), 936LL);

    char base[MAX_PATH] = {};
    GetTempPathA(sizeof base, base);
    // GetTempPathA's result ends in a backslash, so none is added. The process id and tick count
    // make a new name, as CreateDirectoryA fails on an existing folder.
    const std::string documents = std::string(base) + "kuvcp936-" + std::to_string(GetCurrentProcessId()) +
                                  "-" + std::to_string(GetTickCount64());
    CHECK(CreateDirectoryA(documents.c_str(), nullptr) != 0);
    kuvos::MemorySystem system(documents);
    // The global now points to a local object, so it is cleared at the end of main, while that
    // object still exists.
    kuvos::setSystem(&system);
    const std::string folder = documents + "\\KUVLog";
    system.createDirectory(folder);
    writeFile(folder + "\\kuv.ini", "[Log]\r\nLevel=2\r\n");

    theLog = std::make_shared<CLog>();
    // The lambda holds its own shared_ptr, so the log object lives at least as long as the
    // thread's work on it.
    std::thread writer([log = theLog] { log->run(); });
    // An SDK step's failure, as the meeting controller logs it.
    const int sdkLine = __LINE__ + 1;
    writeLog(logError, "[ERROR][%s(%d)] 初如化CustomUIMgr失败", fileNameOf(__FILE__), sdkLine);
    // A report with a Chinese "errMsg", as the link logs what it sends: the JSON text in UTF-8.
    const std::string sent =
        "{\n    \"errCode\": -1,\n    \"errFunction\": \"GetSettingService\",\n"
        "    \"errMsg\": \"\xE8\x8E\xB7\xE5\x8F\x96\xE8\xAE\xBE\xE5\xA4\x87\xE6\xA3\x80\xE6\xB5"
        "\x8B\xE6\x9C\x8D\xE5\x8A\xA1\xE5\xA4\xB1\xE8\xB4\xA5\",\n    \"type\": \"errInfo\"\n}\n";
    // The number is kept in a variable so that the search further down looks for the same one that
    // was logged.
    const int sentLine = __LINE__ + 1;
    writeLog(logInfo, "[INFO][%s(%d)] sendMsg: %s", fileNameOf(__FILE__), sentLine, sent.c_str());
    writeLog(logError, "%s", std::string(12287, 'x').c_str());
    writeLog(logError, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
    const std::string file = folder + "\\" + currentDateText() + ".log";
    // The marker is the last line handed to the log, so the wait is for it.
    CHECK(waitFor([&] { return readFile(file).find("] marker\r\n") != std::string::npos; },
                  std::chrono::seconds(20)));
    // stop() comes before join(), which waits for run() to return. The thread must be joined
    // before main ends, since destroying a joinable std::thread ends the program.
    theLog->stop();
    writer.join();
    theLog.reset();

    const std::string content = readFile(file);
    CHECK(isUtf8(content));
    // "初如化CustomUIMgr失败", "获取设备检测服务失败" and "写日志数组越界" in UTF-8.
    CHECK(content.find("[ERROR][logCp936Test.cpp(" + std::to_string(sdkLine) +
                       ")] \xE5\x88\x9D\xE5\xA6\x82\xE5\x8C\x96"
                       "CustomUIMgr\xE5\xA4\xB1\xE8\xB4\xA5\r\n") != std::string::npos);
    // The line feeds inside the message are expected as a backslash and an n, so the whole report
    // stays on one log line; only the closing CR LF is real.
    CHECK(
        content.find("[INFO][logCp936Test.cpp(" + std::to_string(sentLine) +
                     ")] sendMsg: {\\n    \"errCode\": -1,\\n    \"errFunction\": \"GetSettingService\",\\n"
                     "    \"errMsg\": \"\xE8\x8E\xB7\xE5\x8F\x96\xE8\xAE\xBE\xE5\xA4\x87\xE6\xA3\x80\xE6\xB5"
                     "\x8B\xE6\x9C\x8D\xE5\x8A\xA1\xE5\xA4\xB1\xE8\xB4\xA5\",\\n    \"type\": "
                     "\"errInfo\"\\n}\\n\r\n") != std::string::npos);
    const std::size_t overlong = content.find(
        "\xE5\x86\x99\xE6\x97\xA5\xE5\xBF\x97\xE6\x95\xB0\xE7\xBB\x84\xE8\xB6\x8A\xE7\x95\x8C\r\n");
    CHECK(overlong != std::string::npos && overlong >= 19 && content.compare(overlong - 21, 2, "\r\n") == 0);

    kuvos::setSystem(nullptr);
    // RemoveDirectoryA removes only empty folders, so the files go first, then KUVLog, then its
    // parent.
    DeleteFileA(file.c_str());
    DeleteFileA((folder + "\\kuv.ini").c_str());
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA(documents.c_str());
    return check::finish("log-cp936");
}
