#pragma once

// The screen recorder library as the agent uses it: plain exported functions with C linkage
// and the records passed to them. Free of any OS header; builds for 32-bit and 64-bit Windows
// and for Linux.
//
// RECORDER_API marks the functions; a build that needs import or export attributes defines it
// before including this header. RECORDER_CALL is the calling convention of the functions and of
// the notifications, which must be the vendor's recorder.dll's: on 32-bit Windows a mismatch
// corrupts the stack at every call and nothing warns of it. Change it here and only here.

#include <cstddef>
#include <cstdint>

#ifndef RECORDER_API
#define RECORDER_API
#endif

#ifndef RECORDER_CALL
#if defined(_WIN32) && !defined(_WIN64)
#define RECORDER_CALL __cdecl
#else
// One convention only on 64-bit Windows and elsewhere.
#define RECORDER_CALL
#endif
#endif

extern "C" {

// The records are packed: the library reads them byte by byte at fixed offsets, on every
// compiler and word size.
#pragma pack(push, 1)

// One audio device of the lists the library hands out.
struct RecorderDevice
{
    // The device as the library knows it, passed back to it unread.
    unsigned char identification[520];
    // 1 marks the device to record from.
    unsigned char flag;
};

// What to record and how. Integers are 32-bit little-endian; everything not set is zero.
struct RecordSettings
{
    // The captured area of the screen: its top left corner, its size in pixels.
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
    // The picture's size in the file, in percent of the captured area.
    std::int32_t scalePercent;
    // Bits per second of the video.
    std::int32_t videoBitRate;
    std::int32_t frameRate;
    // Bits per second of the sound; 0 lets the library choose.
    std::int32_t audioBitRate;
    // The output file's path in UTF-8, zero-terminated.
    char path[781];
    RecorderDevice microphone;
    RecorderDevice speaker;
};

#pragma pack(pop)

// Notifications from the library, each optional (null: not called). The library may call them
// on a thread of its own.
struct RecordCallbacks
{
    // The recording has started writing.
    void(RECORDER_CALL* onStarted)();
    // The recording ended by itself, with the library's error code.
    void(RECORDER_CALL* onError)(int code);
    // Milliseconds recorded so far, about once a second.
    void(RECORDER_CALL* onProgress)(std::int64_t milliseconds);
    // A small picture of what is recorded: its bytes, their number, its size, and the pixel
    // format (RecorderPreviewBgra: 4 bytes per pixel, blue first, rows top down, no padding).
    void(RECORDER_CALL* onPreviewImage)(const unsigned char* data, int size, int width, int height, int type);
    // The file is complete after a stop.
    void(RECORDER_CALL* onStopped)();
};

enum RecorderPreviewType : int
{
    RecorderPreviewBgra = 1,
};

// Each sets *devices to an array owned by the library and returns its number of entries.
// Give the array back with recorder_free_array.
RECORDER_API int RECORDER_CALL recorder_get_speakers(RecorderDevice** devices);
RECORDER_API int RECORDER_CALL recorder_get_mics(RecorderDevice** devices);
// Takes copies of both records for the next recorder_start; a later call replaces them.
RECORDER_API int RECORDER_CALL recorder_init(const RecordSettings* settings,
                                             const RecordCallbacks* callbacks);
// 0 when the recording runs; any other value is an error code.
RECORDER_API int RECORDER_CALL recorder_start();
RECORDER_API int RECORDER_CALL recorder_stop();
RECORDER_API int RECORDER_CALL recorder_release();
RECORDER_API void RECORDER_CALL recorder_free_array(RecorderDevice* devices);

} // extern "C"

static_assert(sizeof(RecorderDevice) == 521, "RecorderDevice is 521 bytes");
static_assert(offsetof(RecorderDevice, flag) == 520, "RecorderDevice layout");
static_assert(sizeof(RecordSettings) == 1855, "RecordSettings is 1855 bytes");
static_assert(offsetof(RecordSettings, width) == 8, "RecordSettings layout");
static_assert(offsetof(RecordSettings, height) == 12, "RecordSettings layout");
static_assert(offsetof(RecordSettings, scalePercent) == 16, "RecordSettings layout");
static_assert(offsetof(RecordSettings, videoBitRate) == 20, "RecordSettings layout");
static_assert(offsetof(RecordSettings, frameRate) == 24, "RecordSettings layout");
static_assert(offsetof(RecordSettings, audioBitRate) == 28, "RecordSettings layout");
static_assert(offsetof(RecordSettings, path) == 32, "RecordSettings layout");
static_assert(offsetof(RecordSettings, microphone) == 813, "RecordSettings layout");
static_assert(offsetof(RecordSettings, speaker) == 1334, "RecordSettings layout");
static_assert(sizeof(RecordCallbacks) == 5 * sizeof(void*), "RecordCallbacks is five pointers");
static_assert(offsetof(RecordCallbacks, onPreviewImage) == 3 * sizeof(void*), "RecordCallbacks layout");
static_assert(sizeof(void*) != 4 || offsetof(RecordCallbacks, onPreviewImage) == 12,
              "RecordCallbacks layout on 32-bit builds");
