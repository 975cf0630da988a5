#pragma once

#include <cstddef>
#include <string>

namespace kuvos {

// Whether a window's title (UTF-8) answers a search for another, as the desktop's search by
// title compares them: without regard to letter case, by Unicode simple case folding (one code
// point for one, so "ß" does not match "SS"), with no other normalisation. Text that is not
// UTF-8, and a search holding a NUL, match nothing.
bool titleMatches(const std::string& windowTitle, const std::string& searched);

// The most bytes a title matching a search of this many bytes can have: folding pairs code
// points whose UTF-8 forms differ in length, by at most three to one ("K" and the Kelvin sign).
constexpr std::size_t longestMatchingTitle(std::size_t searchedBytes)
{
    return 3 * searchedBytes;
}

#if defined(_WIN32)
// UTF-8 to the system's UTF-16; false for text that is not UTF-8.
bool toUtf16(const std::string& text, std::wstring* wide);
#endif

} // namespace kuvos
