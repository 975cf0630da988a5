#include "common/logFormat.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace {

enum class LengthModifier
{
    None,
    Char,
    Short,
    Long,
    LongLong,
    Max,
    Size,
    Difference,
    LongDouble
};

// Plain texts, characters and decimal integers are written here; other conversions, and any
// with flags, width or precision, go to snprintf one by one with the room that is left.
class BoundedFormatter
{
public:
    BoundedFormatter(char* out, std::size_t maxTextLength) : out(out), maxTextLength(maxTextLength) {}

    std::size_t format(const char* format, va_list* args)
    {
        const char* c = format;
        while (*c && !full()) {
            const char* percent = std::strchr(c, '%');
            const std::size_t literal = percent ? static_cast<std::size_t>(percent - c) : std::strlen(c);
            append(c, literal);
            if (!percent) {
                break;
            }
            c = conversion(percent + 1, args);
        }
        if (!full()) {
            out[length] = '\0';
        }
        return length;
    }

private:
    // One conversion as parsed; directive holds it for snprintf with any '*' replaced by its number.
    struct Conversion
    {
        char directive[64];
        std::size_t directiveLength = 0;
        bool leftAligned = false;
        bool flags = false;
        int width = -1;
        int precision = -1;
        LengthModifier modifier = LengthModifier::None;
        char kind = 0;

        void add(const char* text, std::size_t size)
        {
            size = std::min(size, sizeof directive - 1 - directiveLength);
            std::memcpy(directive + directiveLength, text, size);
            directiveLength += size;
            directive[directiveLength] = '\0';
        }
        void addNumber(int number)
        {
            char digits[16];
            add(digits, static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%d", number)));
        }
        bool plain() const { return !flags && width < 0 && precision < 0; }
    };

    bool full() const { return length > maxTextLength; }
    std::size_t room() const { return maxTextLength - length; }
    void overflow() { length = maxTextLength + 1; }

    void append(const char* text, std::size_t size)
    {
        if (size > room()) {
            overflow();
            return;
        }
        std::memcpy(out + length, text, size);
        length += size;
    }

    void appendBlanks(std::size_t count)
    {
        if (count > room()) {
            overflow();
            return;
        }
        std::memset(out + length, ' ', count);
        length += count;
    }

    void appendPadded(const char* text, std::size_t size, const Conversion& conversion)
    {
        const std::size_t width = conversion.width > 0 ? static_cast<std::size_t>(conversion.width) : 0;
        const std::size_t padding = width > size ? width - size : 0;
        if (!conversion.leftAligned) {
            appendBlanks(padding);
        }
        if (!full()) {
            append(text, size);
        }
        if (conversion.leftAligned && !full()) {
            appendBlanks(padding);
        }
    }

    template <typename Integer> void appendInteger(Integer value, const Conversion& conversion)
    {
        if (!conversion.plain() ||
            (conversion.kind != 'd' && conversion.kind != 'i' && conversion.kind != 'u')) {
            appendBySnprintf(conversion, value);
            return;
        }
        using Unsigned = std::make_unsigned_t<Integer>;
        char digits[24];
        char* end = digits + sizeof digits;
        char* p = end;
        const bool negative = value < 0;
        Unsigned magnitude =
            negative ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) {
            *--p = '-';
        }
        append(p, static_cast<std::size_t>(end - p));
    }

    template <typename Value> void appendBySnprintf(const Conversion& conversion, Value value)
    {
        const int size = std::snprintf(out + length, room() + 1, conversion.directive, value);
        if (size < 0) {
            return;
        }
        if (static_cast<std::size_t>(size) > room()) {
            overflow();
            return;
        }
        length += static_cast<std::size_t>(size);
    }

    static int number(const char** c)
    {
        int value = 0;
        for (; **c >= '0' && **c <= '9'; ++*c) {
            // Beyond any width that could fit; kept from overflowing.
            value = value < 1000000 ? value * 10 + (**c - '0') : value;
        }
        return value;
    }

    static const char* parse(const char* c, va_list* args, Conversion* conversion)
    {
        conversion->add("%", 1);
        for (; *c && std::strchr("-+ #0'", *c); ++c) {
            conversion->leftAligned = conversion->leftAligned || *c == '-';
            conversion->flags = true;
            conversion->add(c, 1);
        }
        if (*c == '*') {
            ++c;
            conversion->width = va_arg(*args, int);
            if (conversion->width < 0) {
                conversion->leftAligned = true;
                conversion->width = conversion->width == INT_MIN ? INT_MAX : -conversion->width;
                conversion->add("-", 1);
            }
            conversion->addNumber(conversion->width);
        } else if (*c >= '0' && *c <= '9') {
            conversion->width = number(&c);
            conversion->addNumber(conversion->width);
        }
        if (*c == '.') {
            ++c;
            int precision = 0;
            if (*c == '*') {
                ++c;
                precision = va_arg(*args, int);
            } else {
                precision = number(&c);
            }
            // A negative precision counts as none.
            if (precision >= 0) {
                conversion->precision = precision;
                conversion->add(".", 1);
                conversion->addNumber(precision);
            }
        }
        const char* modifierStart = c;
        if (c[0] == 'h' && c[1] == 'h') {
            conversion->modifier = LengthModifier::Char;
            c += 2;
        } else if (c[0] == 'l' && c[1] == 'l') {
            conversion->modifier = LengthModifier::LongLong;
            c += 2;
        } else if (*c && std::strchr("hlLqjzt", *c)) {
            const char modifiers[] = "hlLqjzt";
            const LengthModifier kinds[] = {LengthModifier::Short,      LengthModifier::Long,
                                            LengthModifier::LongDouble, LengthModifier::LongLong,
                                            LengthModifier::Max,        LengthModifier::Size,
                                            LengthModifier::Difference};
            conversion->modifier = kinds[std::strchr(modifiers, *c) - modifiers];
            ++c;
        }
        conversion->add(modifierStart, static_cast<std::size_t>(c - modifierStart));
        conversion->kind = *c;
        if (*c) {
            conversion->add(c, 1);
            ++c;
        }
        return c;
    }

    // Writes each carriage return and line feed that a text conversion put at start or after
    // as "\r" and "\n": texts come from outside (received messages, names the SDK gives,
    // paths), and one of them must not make the line look like several of the agent's own.
    void escapeLineBreaks(std::size_t start)
    {
        if (full()) {
            return;
        }
        // Most texts hold neither: two fast scans rule that out.
        const std::size_t size = length - start;
        if (!std::memchr(out + start, '\n', size) && !std::memchr(out + start, '\r', size)) {
            return;
        }
        std::size_t breaks = 0;
        for (std::size_t i = start; i < length; ++i) {
            breaks += (out[i] == '\r' || out[i] == '\n') ? 1 : 0;
        }
        if (breaks == 0) {
            return;
        }
        if (breaks > room()) {
            overflow();
            return;
        }
        // From the end, so that every byte moves once.
        std::size_t to = length + breaks;
        for (std::size_t from = length; from > start;) {
            const char c = out[--from];
            if (c == '\r' || c == '\n') {
                out[--to] = c == '\r' ? 'r' : 'n';
                out[--to] = '\\';
            } else {
                out[--to] = c;
            }
        }
        length += breaks;
    }

    // Handles one conversion; directive points after its '%'. Returns where the format goes on.
    const char* conversion(const char* directive, va_list* args)
    {
        Conversion conversion;
        const char* next = parse(directive, args, &conversion);
        const std::size_t start = length;
        switch (conversion.kind) {
        case '\0':
            break;
        case '%':
            append("%", 1);
            break;
        case 's':
            if (conversion.modifier == LengthModifier::Long) {
                appendBySnprintf(conversion, va_arg(*args, const wchar_t*));
            } else {
                const char* text = va_arg(*args, const char*);
                if (!text) {
                    text = "(null)";
                }
                // Measured only as far as it can matter.
                std::size_t limit = room() + 1;
                if (conversion.precision >= 0 && static_cast<std::size_t>(conversion.precision) < limit) {
                    limit = static_cast<std::size_t>(conversion.precision);
                }
                appendPadded(text, strnlen(text, limit), conversion);
            }
            escapeLineBreaks(start);
            break;
        case 'c':
            if (conversion.modifier == LengthModifier::Long) {
                appendBySnprintf(conversion, static_cast<wint_t>(va_arg(*args, unsigned)));
            } else {
                const char character = static_cast<char>(va_arg(*args, int));
                appendPadded(&character, 1, conversion);
            }
            escapeLineBreaks(start);
            break;
        case 'd':
        case 'i':
            signedInteger(conversion, args);
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            unsignedInteger(conversion, args);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (conversion.modifier == LengthModifier::LongDouble) {
                appendBySnprintf(conversion, va_arg(*args, long double));
            } else {
                appendBySnprintf(conversion, va_arg(*args, double));
            }
            break;
        case 'p':
            appendBySnprintf(conversion, va_arg(*args, void*));
            break;
        case 'n':
            // Writing through a pointer from a log format is never wanted: the argument is skipped.
            va_arg(*args, void*);
            break;
        default:
            // Not a conversion: shown as written.
            append(directive - 1, static_cast<std::size_t>(next - directive + 1));
            break;
        }
        return next;
    }

    void signedInteger(const Conversion& conversion, va_list* args)
    {
        switch (conversion.modifier) {
        case LengthModifier::Long:
            appendInteger(va_arg(*args, long), conversion);
            break;
        case LengthModifier::LongLong:
            appendInteger(va_arg(*args, long long), conversion);
            break;
        case LengthModifier::Max:
            appendInteger(va_arg(*args, std::intmax_t), conversion);
            break;
        case LengthModifier::Size:
            appendInteger(va_arg(*args, std::make_signed_t<std::size_t>), conversion);
            break;
        case LengthModifier::Difference:
            appendInteger(va_arg(*args, std::ptrdiff_t), conversion);
            break;
        case LengthModifier::Char:
            appendInteger(static_cast<int>(static_cast<signed char>(va_arg(*args, int))), conversion);
            break;
        case LengthModifier::Short:
            appendInteger(static_cast<int>(static_cast<short>(va_arg(*args, int))), conversion);
            break;
        default:
            appendInteger(va_arg(*args, int), conversion);
            break;
        }
    }

    void unsignedInteger(const Conversion& conversion, va_list* args)
    {
        switch (conversion.modifier) {
        case LengthModifier::Long:
            appendInteger(va_arg(*args, unsigned long), conversion);
            break;
        case LengthModifier::LongLong:
            appendInteger(va_arg(*args, unsigned long long), conversion);
            break;
        case LengthModifier::Max:
            appendInteger(va_arg(*args, std::uintmax_t), conversion);
            break;
        case LengthModifier::Size:
            appendInteger(va_arg(*args, std::size_t), conversion);
            break;
        case LengthModifier::Difference:
            appendInteger(static_cast<std::make_unsigned_t<std::ptrdiff_t>>(va_arg(*args, std::ptrdiff_t)),
                          conversion);
            break;
        case LengthModifier::Char:
            appendInteger(static_cast<unsigned>(static_cast<unsigned char>(va_arg(*args, unsigned))),
                          conversion);
            break;
        case LengthModifier::Short:
            appendInteger(static_cast<unsigned>(static_cast<unsigned short>(va_arg(*args, unsigned))),
                          conversion);
            break;
        default:
            appendInteger(va_arg(*args, unsigned), conversion);
            break;
        }
    }

    char* out;
    const std::size_t maxTextLength;
    std::size_t length = 0;
};

} // namespace

std::size_t formatBounded(char* out, std::size_t maxLength, const char* format, va_list* args)
{
    return BoundedFormatter(out, maxLength).format(format, args);
}
