#include "common/titleMatch.h"

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#endif

namespace kuvos {
namespace {

#if !defined(_WIN32)

// The case-folded code points, or false for text that is not UTF-8.
bool folded(const std::string& text, std::u32string* points)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    points->clear();
    points->reserve(text.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 point = 0;
        U8_NEXT(bytes, at, length, point);
        if (point < 0) {
            return false;
        }
        points->push_back(static_cast<char32_t>(u_foldCase(point, U_FOLD_CASE_DEFAULT)));
    }
    return true;
}

#endif

} // namespace

#if defined(_WIN32)
bool toUtf16(const std::string& text, std::wstring* wide)
{
    wide->clear();
    if (text.empty()) {
        return true;
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide->resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               &(*wide)[0], length) == length;
}
#endif

bool titleMatches(const std::string& windowTitle, const std::string& searched)
{
    if (searched.find('\0') != std::string::npos) {
        return false;
    }
#if defined(_WIN32)
    // The system's own ordinal comparison without case, the one its title search uses.
    std::wstring window;
    std::wstring wanted;
    if (!toUtf16(windowTitle, &window) || !toUtf16(searched, &wanted)) {
        return false;
    }
    return CompareStringOrdinal(window.c_str(), static_cast<int>(window.size()), wanted.c_str(),
                                static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL;
#else
    std::u32string window;
    std::u32string wanted;
    return folded(windowTitle, &window) && folded(searched, &wanted) && window == wanted;
#endif
}

} // namespace kuvos
