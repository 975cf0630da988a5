#include "tokenMask.h"

#include <QString>

#include <utility>
#include <vector>

namespace {

const char tokenKey[] = "token";
const int tokenKeyLength = 5;
// One UTF-16 unit written as "\uXXXX" takes six bytes; a longer key cannot read "token".
const int longestTokenKeyBytes = tokenKeyLength * 6;
// The one character beside the ASCII letters that folds to a letter of "token": the Kelvin
// sign, which folds to "k".
const char kelvinSign[] = "\xE2\x84\xAA";

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool endsLiteral(char c)
{
    return isSpace(c) || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' || c == '"';
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = asciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The position after the closing quote of a string whose content starts at p; null when the
// string does not end.
const char* stringEnd(const char* p, const char* end)
{
    while (p < end) {
        if (*p == '"') {
            return p + 1;
        }
        if (*p == '\\') {
            if (end - p < 2) {
                return nullptr;
            }
            ++p;
        }
        ++p;
    }
    return nullptr;
}

// Decodes a string's content (without its quotes); false for an escape JSON does not know.
bool decodeString(const char* p, const char* end, QString* text)
{
    const char* plainStart = p;
    while (p < end) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        *text += QString::fromUtf8(plainStart, static_cast<int>(p - plainStart));
        if (end - p < 2) {
            return false;
        }
        const char escaped = p[1];
        p += 2;
        switch (escaped) {
        case '"':
        case '\\':
        case '/':
            *text += QLatin1Char(escaped);
            break;
        case 'b':
            *text += QLatin1Char('\b');
            break;
        case 'f':
            *text += QLatin1Char('\f');
            break;
        case 'n':
            *text += QLatin1Char('\n');
            break;
        case 'r':
            *text += QLatin1Char('\r');
            break;
        case 't':
            *text += QLatin1Char('\t');
            break;
        case 'u': {
            if (end - p < 4) {
                return false;
            }
            int unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(p[i]);
                if (digit < 0) {
                    return false;
                }
                unit = unit * 16 + digit;
            }
            *text += QChar(static_cast<ushort>(unit));
            p += 4;
            break;
        }
        default:
            return false;
        }
        plainStart = p;
    }
    *text += QString::fromUtf8(plainStart, static_cast<int>(p - plainStart));
    return true;
}

enum class KeyCheck
{
    other,
    token,
    invalid,
};

// Whether a key's content (without its quotes) reads "token" in any letter case.
KeyCheck checkKey(const char* p, const char* end)
{
    const long length = end - p;
    if (length > longestTokenKeyBytes) {
        return KeyCheck::other;
    }
    bool plain = true;
    for (const char* c = p; c < end; ++c) {
        plain = plain && *c != '\\' && static_cast<unsigned char>(*c) < 0x80;
    }
    if (plain) {
        if (length != tokenKeyLength) {
            return KeyCheck::other;
        }
        for (int i = 0; i < tokenKeyLength; ++i) {
            if (asciiLower(p[i]) != tokenKey[i]) {
                return KeyCheck::other;
            }
        }
        return KeyCheck::token;
    }
    QString key;
    if (!decodeString(p, end, &key)) {
        return KeyCheck::invalid;
    }
    return key.compare(QLatin1String(tokenKey), Qt::CaseInsensitive) == 0 ? KeyCheck::token : KeyCheck::other;
}

// Whether a text that could not be read as JSON might still carry a token: the key's letters
// in any case, or a letter of it hidden behind an escape (a lenient reader may take an unknown
// escape for the letter itself) or in the Kelvin sign.
bool mightHoldToken(const QByteArray& text)
{
    const char* p = text.constData();
    const char* end = p + text.size();
    for (; p < end; ++p) {
        if (*p == '\\') {
            return true;
        }
        if (end - p >= tokenKeyLength) {
            int matched = 0;
            while (matched < tokenKeyLength && asciiLower(p[matched]) == tokenKey[matched]) {
                ++matched;
            }
            if (matched == tokenKeyLength) {
                return true;
            }
        }
    }
    return text.contains(kelvinSign);
}

enum class Expect
{
    value,
    valueOrArrayEnd,
    keyOrObjectEnd,
    key,
    colon,
    commaOrEnd,
    nothing,
};

// One pass over the text with a stack of the open containers. The value of a token member is
// copied out as "***" once it ends; whatever it holds is not looked at.
class Masker final
{
public:
    explicit Masker(const QByteArray& text) : text(text), p(text.constData()), end(p + text.size()), copied(p)
    {
    }

    // False when the text is not a well-formed JSON object or array.
    bool run();
    // The masked text, once after run(); the text itself when it holds no token.
    QByteArray result();

private:
    void valueDone();

    const QByteArray& text;
    const char* p;
    const char* const end;
    const char* copied;
    QByteArray masked;
    bool maskedAny = false;
    std::vector<char> open;
    Expect expect = Expect::value;
    bool maskNextValue = false;
    bool masking = false;
    std::size_t maskDepth = 0;
    const char* maskStart = nullptr;
};

bool Masker::run()
{
    while (p < end && isSpace(*p)) {
        ++p;
    }
    // The link takes only an object or an array as a document.
    if (p == end || (*p != '{' && *p != '[')) {
        return false;
    }
    for (;;) {
        while (p < end && isSpace(*p)) {
            ++p;
        }
        if (p == end) {
            return expect == Expect::nothing;
        }
        const char c = *p;
        switch (expect) {
        case Expect::valueOrArrayEnd:
            if (c == ']') {
                open.pop_back();
                ++p;
                valueDone();
                break;
            }
            expect = Expect::value;
            break;
        case Expect::value:
            if (maskNextValue) {
                maskNextValue = false;
                masking = true;
                maskDepth = open.size();
                maskStart = p;
            }
            if (c == '{' || c == '[') {
                open.push_back(c);
                ++p;
                expect = c == '{' ? Expect::keyOrObjectEnd : Expect::valueOrArrayEnd;
                break;
            }
            if (c == '"') {
                p = stringEnd(p + 1, end);
                if (!p) {
                    return false;
                }
            } else {
                if (endsLiteral(c)) {
                    return false;
                }
                while (p < end && !endsLiteral(*p)) {
                    ++p;
                }
            }
            valueDone();
            break;
        case Expect::keyOrObjectEnd:
            if (c == '}') {
                open.pop_back();
                ++p;
                valueDone();
                break;
            }
            expect = Expect::key;
            break;
        case Expect::key: {
            if (c != '"') {
                return false;
            }
            const char* keyEnd = stringEnd(p + 1, end);
            if (!keyEnd) {
                return false;
            }
            if (!masking) {
                const KeyCheck check = checkKey(p + 1, keyEnd - 1);
                if (check == KeyCheck::invalid) {
                    return false;
                }
                maskNextValue = check == KeyCheck::token;
            }
            p = keyEnd;
            expect = Expect::colon;
            break;
        }
        case Expect::colon:
            if (c != ':') {
                return false;
            }
            ++p;
            expect = Expect::value;
            break;
        case Expect::commaOrEnd: {
            const char container = open.back();
            if (c == ',') {
                ++p;
                expect = container == '{' ? Expect::key : Expect::value;
            } else if (c == (container == '{' ? '}' : ']')) {
                open.pop_back();
                ++p;
                valueDone();
            } else {
                return false;
            }
            break;
        }
        case Expect::nothing:
            return false;
        }
    }
}

void Masker::valueDone()
{
    if (masking && open.size() == maskDepth) {
        masking = false;
        if (!maskedAny) {
            masked.reserve(text.size());
            maskedAny = true;
        }
        masked.append(copied, static_cast<int>(maskStart - copied));
        masked.append("\"***\"");
        copied = p;
    }
    expect = open.empty() ? Expect::nothing : Expect::commaOrEnd;
}

QByteArray Masker::result()
{
    if (!maskedAny) {
        return text;
    }
    masked.append(copied, static_cast<int>(end - copied));
    return std::move(masked);
}

} // namespace

QByteArray maskedTokens(const QByteArray& utf8)
{
    Masker masker(utf8);
    if (masker.run()) {
        return masker.result();
    }
    if (mightHoldToken(utf8)) {
        return QStringLiteral("<withheld: %1 bytes of text that is not JSON>").arg(utf8.size()).toUtf8();
    }
    return utf8;
}
