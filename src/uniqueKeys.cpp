#include "uniqueKeys.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Deeper texts are refused by the parser; scanning them would only cost memory.
constexpr std::size_t deepestNesting = 1100;

struct Frame
{
    bool object = false;
    bool expectKey = false;
    std::vector<int> memberStarts;
    QHash<QByteArray, int> memberOfKey;
};

// The position after the closing quote of the string opening at p; -1 when it does not end.
int stringEnd(const QByteArray& text, int p, bool* escaped)
{
    const int size = text.size();
    for (++p; p < size; ++p) {
        if (text[p] == '"') {
            return p + 1;
        }
        if (text[p] == '\\') {
            *escaped = true;
            ++p;
        }
    }
    return -1;
}

// A key as the parser compares it: its escapes decoded.
QByteArray keyOf(const QByteArray& quoted, bool escaped)
{
    if (!escaped) {
        return quoted.mid(1, quoted.size() - 2);
    }
    const QJsonDocument decoded = QJsonDocument::fromJson('[' + quoted + ']');
    return decoded.isArray() ? decoded.array().at(0).toString().toUtf8() : quoted;
}

} // namespace

QByteArray withoutRepeatedKeys(const QByteArray& utf8)
{
    std::vector<Frame> frames;
    std::vector<std::pair<int, int>> removed;
    const int size = utf8.size();
    for (int p = 0; p < size;) {
        const char c = utf8[p];
        if (c == '"') {
            bool escaped = false;
            const int end = stringEnd(utf8, p, &escaped);
            if (end < 0) {
                return utf8;
            }
            if (!frames.empty() && frames.back().object && frames.back().expectKey) {
                Frame& frame = frames.back();
                frame.expectKey = false;
                const int member = static_cast<int>(frame.memberStarts.size());
                frame.memberStarts.push_back(p);
                const QByteArray key = keyOf(utf8.mid(p, end - p), escaped);
                const auto earlier = frame.memberOfKey.find(key);
                if (earlier != frame.memberOfKey.end()) {
                    // Up to the next member's key: that takes the earlier member's comma too.
                    removed.emplace_back(frame.memberStarts[*earlier], frame.memberStarts[*earlier + 1]);
                    *earlier = member;
                } else {
                    frame.memberOfKey.insert(key, member);
                }
            }
            p = end;
            continue;
        }
        if (c == '{' || c == '[') {
            if (frames.size() >= deepestNesting) {
                return utf8;
            }
            frames.emplace_back();
            frames.back().object = c == '{';
            frames.back().expectKey = c == '{';
        } else if (c == '}' || c == ']') {
            if (frames.empty()) {
                return utf8;
            }
            frames.pop_back();
        } else if (c == ',' && !frames.empty() && frames.back().object) {
            frames.back().expectKey = true;
        }
        ++p;
    }
    if (removed.empty() || !frames.empty()) {
        return utf8;
    }
    // A removed member may hold removed members of its own: those go with it.
    std::sort(removed.begin(), removed.end());
    QByteArray kept;
    kept.reserve(size);
    int from = 0;
    for (const auto& [start, end] : removed) {
        if (start < from) {
            continue;
        }
        kept.append(utf8.constData() + from, start - from);
        from = end;
    }
    kept.append(utf8.constData() + from, size - from);
    return kept;
}
