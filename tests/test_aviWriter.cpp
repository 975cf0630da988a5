// The Motion-JPEG AVI writer of the Windows recorder, read back with FFmpeg's tools: it is
// portable code, so its files are checked here as well as under Wine.

#include "aviWriter.h"
#include "mediaProbe.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

QByteArray jpegOf(int width, int height, const QColor& colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 75);
    return bytes;
}

quint32 read32(const QByteArray& bytes, qint64 at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | quint8(bytes[int(at + i)]);
    }
    return value;
}

// Reads the file's RIFF structure as a player that seeks would: the sizes of the RIFF and
// "movi" lists, and every idx1 entry, which must point at a chunk of its size. Empty when all
// is right, otherwise what is wrong.
std::string structureProblem(const QString& path, int expectedEntries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return "unreadable";
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 240 || bytes.left(4) != "RIFF" || bytes.mid(8, 4) != "AVI ") {
        return "no RIFF AVI header";
    }
    if (read32(bytes, 4) != quint32(bytes.size() - 8)) {
        return "RIFF size " + std::to_string(read32(bytes, 4)) + " for a file of " +
               std::to_string(bytes.size());
    }
    const int movi = bytes.indexOf("movi");
    if (movi < 8 || bytes.mid(movi - 8, 4) != "LIST") {
        return "no movi list";
    }
    const qint64 moviEnd = movi + qint64(read32(bytes, movi - 4));
    if (moviEnd + 8 > bytes.size() || bytes.mid(int(moviEnd), 4) != "idx1") {
        return "no idx1 right after the movi list";
    }
    const quint32 indexSize = read32(bytes, moviEnd + 4);
    if (indexSize != quint32(expectedEntries) * 16 ||
        moviEnd + 8 + qint64(indexSize) != qint64(bytes.size())) {
        return "idx1 of " + std::to_string(indexSize) + " bytes";
    }
    for (int entry = 0; entry < expectedEntries; ++entry) {
        const qint64 at = moviEnd + 8 + entry * 16;
        const qint64 chunk = movi + qint64(read32(bytes, at + 8));
        const quint32 size = read32(bytes, at + 12);
        if (bytes.mid(int(at), 4) != "00dc" || chunk + 8 + size > moviEnd ||
            bytes.mid(int(chunk), 4) != "00dc" || read32(bytes, chunk + 4) != size ||
            (read32(bytes, at + 4) == 0x10) != (size > 0)) {
            return "index entry " + std::to_string(entry) + " does not match its chunk";
        }
    }
    return {};
}

QColor colourOf(int step)
{
    return QColor::fromHsv((step * 47) % 360, 255, 220);
}

class AviWriterTest : public ::testing::Test
{
protected:
    QString pathOf(const char* name) const { return folder.filePath(QLatin1String(name)); }

    QTemporaryDir folder;
};

} // namespace

// The header's size and rate, the index and the frame count are what readers find; repeats
// (empty pictures) keep the time but add no picture.
TEST_F(AviWriterTest, ReadersFindThePictureSizeTheRateAndTheLength)
{
    struct Case
    {
        int width;
        int height;
        int frameRate;
        int pictures;
        int repeatsAfterEach;
    };
    const Case cases[] = {
        {320, 240, 30, 90, 0},
        {321, 241, 30, 30, 2}, // odd sizes; two frame times of three repeat the picture
        {2, 2, 1, 3, 0},
        {640, 360, 25, 10, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.frameRate);
        const QString path = pathOf("case.avi");
        AviWriter writer;
        ASSERT_TRUE(writer.open(path, c.width, c.height, c.frameRate));
        for (int i = 0; i < c.pictures; ++i) {
            ASSERT_TRUE(writer.addFrame(jpegOf(c.width, c.height, colourOf(i))));
            for (int r = 0; r < c.repeatsAfterEach; ++r) {
                ASSERT_TRUE(writer.addFrame(QByteArray()));
            }
        }
        const int frameTimes = c.pictures * (1 + c.repeatsAfterEach);
        EXPECT_EQ(writer.frames(), frameTimes);
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(structureProblem(path, frameTimes), "");

        const MediaFacts facts = probeMedia(path);
        ASSERT_TRUE(!facts.codec.isEmpty()) << "no video stream";
        EXPECT_EQ(facts.formatName, QStringLiteral("avi"));
        EXPECT_EQ(facts.codec, QStringLiteral("mjpeg"));
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        EXPECT_DOUBLE_EQ(facts.frameRate, c.frameRate);
        EXPECT_NEAR(facts.duration, double(frameTimes) / c.frameRate, 1e-3);
        EXPECT_EQ(facts.frames, c.pictures);
        EXPECT_EQ(facts.distinctFrames, c.pictures);
    }
}

// A picture of an odd number of bytes is padded to an even one, as RIFF wants, and the pictures
// after it are still found.
TEST_F(AviWriterTest, PicturesOfOddSizeArePadded)
{
    const QString path = pathOf("odd.avi");
    AviWriter writer;
    ASSERT_TRUE(writer.open(path, 64, 48, 10));
    for (int i = 0; i < 6; ++i) {
        QByteArray picture = jpegOf(64, 48, colourOf(i));
        // Bytes after the picture's end marker are left alone by decoders.
        if (picture.size() % 2 == 0) {
            picture.append('\0');
        }
        ASSERT_EQ(picture.size() % 2, 1);
        ASSERT_TRUE(writer.addFrame(picture));
    }
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(structureProblem(path, 6), "");
    const MediaFacts facts = probeMedia(path);
    EXPECT_EQ(facts.frames, 6);
    EXPECT_EQ(facts.distinctFrames, 6);
    EXPECT_NEAR(facts.duration, 0.6, 1e-3);
}

// At its size limit the writer takes no more pictures; what it has is still a whole file.
TEST_F(AviWriterTest, AFullFileTakesNoMorePicturesAndStaysReadable)
{
    const QByteArray picture = jpegOf(160, 120, colourOf(1));
    const std::int64_t limit = 400 + 5 * (picture.size() + 8 + 16) + 8;
    const QString path = pathOf("full.avi");
    AviWriter writer(limit);
    ASSERT_TRUE(writer.open(path, 160, 120, 10));
    int written = 0;
    while (writer.fits(picture.size())) {
        ASSERT_TRUE(writer.addFrame(picture));
        ++written;
        ASSERT_LT(written, 100) << "the limit is never reached";
    }
    EXPECT_GE(written, 4);
    EXPECT_FALSE(writer.addFrame(picture));
    EXPECT_EQ(writer.frames(), written);
    ASSERT_TRUE(writer.finish());
    EXPECT_LE(QFileInfo(path).size(), limit);
    EXPECT_EQ(structureProblem(path, written), "");
    const MediaFacts facts = probeMedia(path);
    EXPECT_EQ(facts.frames, written);
    EXPECT_NEAR(facts.duration, written / 10.0, 1e-3);
}

TEST_F(AviWriterTest, RefusesWhatItCannotWrite)
{
    struct Case
    {
        const char* what;
        QString path;
        int width;
        int height;
        int frameRate;
    };
    const Case cases[] = {
        {"a missing folder", pathOf("missing/class.avi"), 320, 240, 30},
        {"no width", pathOf("a.avi"), 0, 240, 30},
        {"no height", pathOf("b.avi"), 320, 0, 30},
        {"a width beyond the header's field", pathOf("c.avi"), 70000, 240, 30},
        {"no frame rate", pathOf("d.avi"), 320, 240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AviWriter writer;
        EXPECT_FALSE(writer.open(c.path, c.width, c.height, c.frameRate));
        EXPECT_FALSE(writer.addFrame(jpegOf(8, 8, Qt::red)));
        EXPECT_FALSE(writer.finish());
    }
}

// A writer that goes away unfinished completes its file.
TEST_F(AviWriterTest, TheDestructorCompletesTheFile)
{
    const QString path = pathOf("dropped.avi");
    {
        AviWriter writer;
        ASSERT_TRUE(writer.open(path, 32, 32, 5));
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(writer.addFrame(jpegOf(32, 32, colourOf(i))));
        }
    }
    const MediaFacts facts = probeMedia(path);
    EXPECT_EQ(facts.frames, 5);
    EXPECT_NEAR(facts.duration, 1.0, 1e-3);
}
