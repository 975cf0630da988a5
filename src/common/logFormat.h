#pragma once

// The log's printf-style formatting. Free of Qt.

#include <cstdarg>
#include <cstddef>

// Formats format with args into out, which holds maxLength bytes and a terminating zero, as
// vsnprintf would, but stops as soon as the text is known to be longer: a text argument is
// measured only as far as the room left, so an over-long line costs no more than one that
// fits. Returns the length of the text, or a value above maxLength when it is longer (out
// then holds no complete text). "%n" writes nothing; its argument is skipped. A carriage
// return or line feed that a "%s" or "%c" argument brings is written as "\r" or "\n", so one
// logged message stays one line whatever text it carries.
std::size_t formatBounded(char* out, std::size_t maxLength, const char* format, va_list* args);
