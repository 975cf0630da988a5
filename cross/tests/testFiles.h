#pragma once

// Whole files read and written as bytes, for the Windows test programs.

#include <cstdio>
#include <string>

inline void writeFile(const std::string& path, const std::string& content)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
}

inline std::string readFile(const std::string& path)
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
