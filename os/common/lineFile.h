#pragma once

// The part of System::appendLine that both back ends share: the back end opens the file its
// own way, this writes the line and its line end, flushes and closes.

#include <cstdio>
#include <string>

namespace kuvos {

// Takes the open file (null: the open failed) and closes it; true only if everything succeeded.
bool writeLineAndClose(std::FILE* file, const std::string& line);

} // namespace kuvos
