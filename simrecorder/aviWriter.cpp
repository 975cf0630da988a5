#include "aviWriter.h"

#include <algorithm>

namespace {

// Sizes of the fixed part of the file, in bytes.
const int mainHeaderSize = 56;
const int streamHeaderSize = 56;
const int formatSize = 40;
const int streamListSize = 4 + (8 + streamHeaderSize) + (8 + formatSize);
const int headerListSize = 4 + (8 + mainHeaderSize) + (8 + streamListSize);
// The "movi" list's type: index offsets count from here.
const int moviTypeOffset = 12 + 8 + headerListSize + 8;
const int firstChunkOffset = moviTypeOffset + 4;
const int indexEntrySize = 16;

const std::uint32_t keyFrameFlag = 0x10; // AVIIF_KEYFRAME
const std::uint32_t hasIndexFlag = 0x10; // AVIF_HASINDEX

void putFourCc(QByteArray& out, const char* code)
{
    out.append(code, 4);
}

void put32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(char((value >> shift) & 0xff));
    }
}

void put16(QByteArray& out, std::uint16_t value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

std::uint32_t padded(std::uint32_t size)
{
    return size + (size & 1);
}

} // namespace

AviWriter::~AviWriter()
{
    if (file.isOpen()) {
        finish();
    }
}

bool AviWriter::open(const QString& path, int pictureWidth, int pictureHeight, int rate)
{
    width = pictureWidth;
    height = pictureHeight;
    frameRate = rate;
    index.clear();
    largestPicture = 0;
    moviEnd = firstChunkOffset;
    if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff || frameRate <= 0) {
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const QByteArray begun = header();
    return file.write(begun) == begun.size();
}

bool AviWriter::fits(std::int64_t pictureBytes) const
{
    const std::int64_t end = moviEnd + 8 + pictureBytes + (pictureBytes & 1);
    return end + 8 + (frames() + 1) * indexEntrySize <= sizeLimit;
}

bool AviWriter::addFrame(const QByteArray& jpeg)
{
    if (!file.isOpen() || !fits(jpeg.size())) {
        return false;
    }
    const std::uint32_t size = std::uint32_t(jpeg.size());
    const std::int64_t end = moviEnd + 8 + padded(size);
    QByteArray chunk;
    chunk.reserve(int(8 + padded(size)));
    putFourCc(chunk, "00dc");
    put32(chunk, size);
    chunk.append(jpeg);
    if (size & 1) {
        chunk.append('\0');
    }
    if (file.write(chunk) != chunk.size()) {
        return false;
    }
    index.push_back({size > 0 ? keyFrameFlag : 0, std::uint32_t(moviEnd - moviTypeOffset), size});
    largestPicture = std::max(largestPicture, size);
    moviEnd = end;
    return true;
}

bool AviWriter::finish()
{
    if (!file.isOpen()) {
        return false;
    }
    QByteArray entries;
    entries.reserve(int(8 + index.size() * indexEntrySize));
    putFourCc(entries, "idx1");
    put32(entries, std::uint32_t(index.size() * indexEntrySize));
    for (const IndexEntry& entry : index) {
        putFourCc(entries, "00dc");
        put32(entries, entry.flags);
        put32(entries, entry.offset);
        put32(entries, entry.size);
    }
    bool written = file.write(entries) == entries.size();
    const QByteArray completed = header();
    written = written && file.seek(0) && file.write(completed) == completed.size();
    written = file.flush() && written;
    file.close();
    return written;
}

QByteArray AviWriter::header() const
{
    const std::uint32_t frameCount = std::uint32_t(index.size());
    const std::uint32_t bufferSize = padded(largestPicture) + 8;
    const std::uint32_t riffSize = std::uint32_t(moviEnd + 8 + frameCount * indexEntrySize - 8);
    QByteArray out;
    out.reserve(firstChunkOffset);
    putFourCc(out, "RIFF");
    put32(out, riffSize);
    putFourCc(out, "AVI ");

    putFourCc(out, "LIST");
    put32(out, headerListSize);
    putFourCc(out, "hdrl");
    putFourCc(out, "avih");
    put32(out, mainHeaderSize);
    put32(out, std::uint32_t(1000000 / frameRate)); // microseconds per frame
    put32(out, bufferSize * std::uint32_t(frameRate)); // most bytes a second
    put32(out, 0);                                     // padding granularity
    put32(out, hasIndexFlag);
    put32(out, frameCount);
    put32(out, 0); // initial frames
    put32(out, 1); // streams
    put32(out, bufferSize);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));
    for (int reserved = 0; reserved < 4; ++reserved) {
        put32(out, 0);
    }

    putFourCc(out, "LIST");
    put32(out, streamListSize);
    putFourCc(out, "strl");
    putFourCc(out, "strh");
    put32(out, streamHeaderSize);
    putFourCc(out, "vids");
    putFourCc(out, "MJPG");
    put32(out, 0); // flags
    put16(out, 0); // priority
    put16(out, 0); // language
    put32(out, 0); // initial frames
    put32(out, 1); // scale: the rate counts frames a second
    put32(out, std::uint32_t(frameRate));
    put32(out, 0); // start
    put32(out, frameCount);
    put32(out, bufferSize);
    put32(out, 0xffffffff); // quality: the default
    put32(out, 0);          // sample size: pictures differ in size
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint16_t(width));
    put16(out, std::uint16_t(height));
    putFourCc(out, "strf");
    put32(out, formatSize);
    put32(out, formatSize);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));
    put16(out, 1);  // planes
    put16(out, 24); // bits per pixel once decoded
    putFourCc(out, "MJPG");
    put32(out, std::uint32_t(width * height * 3));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    putFourCc(out, "LIST");
    put32(out, std::uint32_t(moviEnd - moviTypeOffset));
    putFourCc(out, "movi");
    return out;
}
