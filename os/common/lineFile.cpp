#include "common/lineFile.h"

namespace kuvos {

bool writeLineAndClose(std::FILE* file, const std::string& line)
{
    if (!file) {
        return false;
    }
    // In text mode (Windows) the line feed becomes CR LF.
    const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
                         std::fputc('\n', file) != EOF && std::fflush(file) == 0;
    return std::fclose(file) == 0 && written;
}

} // namespace kuvos
