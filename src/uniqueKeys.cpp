#include "uniqueKeys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Deeper texts are refused by the parser; scanning them would only cost memory.
constexpr std::size_t deepestNesting = 1100;
// Up to this many members an object's keys are compared one by one; a larger object gets an
// index, so that the pass stays linear in the text's size.
constexpr std::size_t membersWithoutIndex = 16;

struct Member
{
    int start;
    std::string_view key;
};

struct Frame
{
    bool object = false;
    bool expectKey = false;
    // This object's members are members[firstMember...]: the members of the objects still
    // open, one stack for all of them.
    std::size_t firstMember = 0;
    std::unique_ptr<std::unordered_map<std::string_view, std::size_t>> index;
};

// The position after the closing quote of the string opening at p; -1 when it does not end.
int stringEnd(const char* text, int size, int p, bool* escaped)
{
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

// A key with escapes, as the parser compares it: decoded.
std::string decodedKey(const char* quoted, int length)
{
    const QJsonDocument decoded =
        QJsonDocument::fromJson(QByteArray(1, '[') + QByteArray(quoted, length) + QByteArray(1, ']'));
    if (!decoded.isArray()) {
        return std::string(quoted, static_cast<std::size_t>(length));
    }
    return decoded.array().at(0).toString().toStdString();
}

// The latest member of the frame with this key, or npos; records the new member either way.
std::size_t latestWithKey(Frame& frame, const std::vector<Member>& members, std::string_view key)
{
    constexpr std::size_t none = std::string_view::npos;
    const std::size_t added = members.size() - 1;
    if (frame.index) {
        const auto [entry, inserted] = frame.index->try_emplace(key, added);
        if (inserted) {
            return none;
        }
        return std::exchange(entry->second, added);
    }
    for (std::size_t m = added; m-- > frame.firstMember;) {
        if (members[m].key == key) {
            return m;
        }
    }
    if (added - frame.firstMember + 1 >= membersWithoutIndex) {
        frame.index = std::make_unique<std::unordered_map<std::string_view, std::size_t>>();
        // Later members of a repeated key replace earlier ones, so the latest is what is kept.
        for (std::size_t m = frame.firstMember; m <= added; ++m) {
            (*frame.index)[members[m].key] = m;
        }
    }
    return none;
}

} // namespace

QByteArray withoutRepeatedKeys(const QByteArray& utf8)
{
    const char* text = utf8.constData();
    const int size = utf8.size();
    std::vector<Frame> frames;
    std::vector<Member> members;
    // Decoded keys live here while their object is open; a deque keeps their places.
    std::deque<std::string> decodedKeys;
    std::vector<std::pair<int, int>> removed;
    for (int p = 0; p < size;) {
        const char c = text[p];
        if (c == '"') {
            bool escaped = false;
            const int end = stringEnd(text, size, p, &escaped);
            if (end < 0) {
                return utf8;
            }
            if (!frames.empty() && frames.back().object && frames.back().expectKey) {
                Frame& frame = frames.back();
                frame.expectKey = false;
                std::string_view key(text + p + 1, static_cast<std::size_t>(end - p - 2));
                if (escaped) {
                    decodedKeys.push_back(decodedKey(text + p, end - p));
                    key = decodedKeys.back();
                }
                members.push_back({p, key});
                const std::size_t earlier = latestWithKey(frame, members, key);
                if (earlier != std::string_view::npos) {
                    // Up to the next member's key: that takes the earlier member's comma too.
                    removed.emplace_back(members[earlier].start, members[earlier + 1].start);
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
            frames.back().firstMember = members.size();
        } else if (c == '}' || c == ']') {
            if (frames.empty()) {
                return utf8;
            }
            members.resize(frames.back().firstMember);
            frames.pop_back();
            if (frames.empty()) {
                decodedKeys.clear();
            }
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
        kept.append(text + from, start - from);
        from = end;
    }
    kept.append(text + from, size - from);
    return kept;
}
