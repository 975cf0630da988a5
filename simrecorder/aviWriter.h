#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <vector>

// A Motion-JPEG video in an AVI file (RIFF, AVI 1.0 with its idx1 index), written picture by
// picture: every picture is a JPEG of its own, at a fixed frame rate. An empty picture repeats
// the one before (a chunk of no bytes, as capture programs write for frames that did not change
// or came too late), so a still screen costs 24 bytes a frame. The header's figures and the
// index are written by finish(); a file that was never finished has pictures but no index.
class AviWriter final
{
public:
    // Files stay below 2 GiB, the size that every reader of AVI 1.0 takes.
    static constexpr std::int64_t largestFile = 0x7fffffff;

    explicit AviWriter(std::int64_t sizeLimit = largestFile) : sizeLimit(std::min(sizeLimit, largestFile)) {}
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates (or empties) the file and writes a header for pictures of that size; false when
    // the file cannot be written.
    bool open(const QString& path, int width, int height, int frameRate);
    // Whether a picture of that many bytes still fits below the size limit, with its index entry.
    bool fits(std::int64_t pictureBytes) const;
    // Appends one picture; false when it could not be written or does not fit (then nothing is
    // written and the file can still be finished).
    bool addFrame(const QByteArray& jpeg);
    // Writes the index and the header's figures and closes the file; false when that failed.
    bool finish();

    std::int64_t frames() const { return std::int64_t(index.size()); }
    std::int64_t fileSize() const { return moviEnd; }

private:
    struct IndexEntry
    {
        std::uint32_t flags;
        std::uint32_t offset; // from the "movi" list type
        std::uint32_t size;
    };

    QByteArray header() const;

    const std::int64_t sizeLimit;
    QFile file;
    int width = 0;
    int height = 0;
    int frameRate = 0;
    std::vector<IndexEntry> index;
    std::uint32_t largestPicture = 0;
    std::int64_t moviEnd = 0;
};
