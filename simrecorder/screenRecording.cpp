#include "screenRecording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

// Files whose name says nothing FFmpeg knows get this container; Matroska also stays readable
// when the process ends before the file is completed.
const char* const defaultFormat = "matroska";
const int previewWidth = 320;

struct InputDeleter
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputDeleter
{
    void operator()(AVFormatContext* context) const
    {
        avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecDeleter
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleDeleter
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPointer = std::unique_ptr<AVPacket, PacketDeleter>;

std::int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An even number, as 4:2:0 pictures need, and at least 2.
int evenAtLeastTwo(long long value)
{
    const long long even = value - value % 2;
    return int(even < 2 ? 2 : even);
}

std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void report(const char* what, int code)
{
    std::fprintf(stderr, "recorder: %s: %s\n", what, errorText(code).c_str());
}

} // namespace

struct ScreenRecording::Media
{
    std::unique_ptr<AVFormatContext, InputDeleter> input;
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder;
    std::unique_ptr<AVFormatContext, OutputDeleter> output;
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder;
    AVStream* stream = nullptr;
    std::unique_ptr<SwsContext, ScaleDeleter> scaler;
    std::unique_ptr<SwsContext, ScaleDeleter> previewScaler;
    FramePointer picture;
    std::vector<unsigned char> preview;
    int previewHeight = 0;
    bool headerWritten = false;

    int writeEncoded(AVFrame* frame);
};

int ScreenRecording::Media::writeEncoded(AVFrame* frame)
{
    int result = avcodec_send_frame(encoder.get(), frame);
    if (result < 0) {
        return result;
    }
    PacketPointer packet(av_packet_alloc());
    for (;;) {
        result = avcodec_receive_packet(encoder.get(), packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return 0;
        }
        if (result < 0) {
            return result;
        }
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame(output.get(), packet.get());
        if (result < 0) {
            return result;
        }
    }
}

ScreenRecording::ScreenRecording(const RecordSettings& settings, const RecordCallbacks& callbacks)
    : settings(settings), callbacks(callbacks), media(std::make_unique<Media>())
{
}

ScreenRecording::~ScreenRecording()
{
    stop();
}

int ScreenRecording::start()
{
    const int result = open();
    if (result != 0) {
        media = std::make_unique<Media>();
        return result;
    }
    thread = std::thread(&ScreenRecording::run, this);
    return 0;
}

int ScreenRecording::open()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        avdevice_register_all();
        av_log_set_level(AV_LOG_ERROR);
    });

    const char* display = std::getenv("DISPLAY");
    const AVInputFormat* grab = av_find_input_format("x11grab");
    if (!display || !*display || !grab) {
        std::fprintf(stderr, "recorder: no X display to record\n");
        return RecorderNoScreen;
    }
    const int frameRate = settings.frameRate > 0 ? settings.frameRate : 30;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "framerate", frameRate, 0);
    if (settings.width > 0 && settings.height > 0) {
        av_dict_set(&options, "video_size",
                    (std::to_string(settings.width) + "x" + std::to_string(settings.height)).c_str(), 0);
    }
    const std::string area =
        std::string(display) + "+" + std::to_string(settings.left) + "," + std::to_string(settings.top);
    AVFormatContext* input = nullptr;
    int result = avformat_open_input(&input, area.c_str(), grab, &options);
    av_dict_free(&options);
    if (result < 0) {
        report("the screen cannot be read", result);
        return RecorderNoScreen;
    }
    media->input.reset(input);
    if (input->nb_streams < 1) {
        return RecorderNoScreen;
    }
    const AVCodecParameters* screen = input->streams[0]->codecpar;
    const AVCodec* rawDecoder = avcodec_find_decoder(screen->codec_id);
    media->decoder.reset(avcodec_alloc_context3(rawDecoder));
    if (!rawDecoder || !media->decoder || avcodec_parameters_to_context(media->decoder.get(), screen) < 0 ||
        avcodec_open2(media->decoder.get(), rawDecoder, nullptr) < 0) {
        return RecorderNoScreen;
    }

    // The file's path must end in its terminator inside the record.
    const std::size_t pathLength = strnlen(settings.path, sizeof settings.path);
    if (pathLength == 0 || pathLength == sizeof settings.path) {
        std::fprintf(stderr, "recorder: no output path\n");
        return RecorderCannotWrite;
    }
    const std::string path(settings.path, pathLength);
    AVFormatContext* output = nullptr;
    // Formats that write files of their own (picture sequences) would read patterns out of the
    // path; they and formats without video get the default container instead.
    if (avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str()) < 0 || !output ||
        output->oformat->video_codec == AV_CODEC_ID_NONE || (output->oformat->flags & AVFMT_NOFILE)) {
        if (output) {
            avformat_free_context(output);
            output = nullptr;
        }
        avformat_alloc_output_context2(&output, nullptr, defaultFormat, path.c_str());
    }
    if (!output) {
        return RecorderCannotWrite;
    }
    media->output.reset(output);

    const AVCodec* codec = avcodec_find_encoder(output->oformat->video_codec);
    if (!codec) {
        std::fprintf(stderr, "recorder: no encoder for %s\n", output->oformat->name);
        return RecorderNoEncoder;
    }
    media->encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = media->encoder.get();
    const int scale = settings.scalePercent > 0 ? settings.scalePercent : 100;
    encoder->width = evenAtLeastTwo(static_cast<long long>(screen->width) * scale / 100);
    encoder->height = evenAtLeastTwo(static_cast<long long>(screen->height) * scale / 100);
    encoder->time_base = AVRational{1, frameRate};
    encoder->framerate = AVRational{frameRate, 1};
    encoder->gop_size = frameRate * 2;
    encoder->bit_rate = settings.videoBitRate > 0 ? settings.videoBitRate : 1280000;
    encoder->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat* format = codec->pix_fmts; format && *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == AV_PIX_FMT_YUV420P) {
            encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        }
    }
    if (output->oformat->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // Fast settings: the encoder has to keep up with the screen on an ordinary machine.
    av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
    av_opt_set(encoder->priv_data, "deadline", "realtime", 0);
    av_opt_set_int(encoder->priv_data, "cpu-used", 8, 0);
    result = avcodec_open2(encoder, codec, nullptr);
    if (result < 0) {
        report("the encoder cannot be opened", result);
        return RecorderNoEncoder;
    }
    media->stream = avformat_new_stream(output, nullptr);
    if (!media->stream || avcodec_parameters_from_context(media->stream->codecpar, encoder) < 0) {
        return RecorderNoEncoder;
    }
    media->stream->time_base = encoder->time_base;
    media->stream->avg_frame_rate = encoder->framerate;

    // The path is a file's, never a URL: "file:" keeps FFmpeg from reading a protocol out of it
    // and the white list from following one.
    AVDictionary* fileOnly = nullptr;
    av_dict_set(&fileOnly, "protocol_whitelist", "file", 0);
    result = avio_open2(&output->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE, nullptr, &fileOnly);
    av_dict_free(&fileOnly);
    if (result < 0) {
        report("the file cannot be written", result);
        return RecorderCannotWrite;
    }
    result = avformat_write_header(output, nullptr);
    if (result < 0) {
        report("the file cannot be begun", result);
        return RecorderCannotWrite;
    }
    media->headerWritten = true;

    const auto source = static_cast<AVPixelFormat>(screen->format);
    media->scaler.reset(sws_getContext(screen->width, screen->height, source, encoder->width, encoder->height,
                                       encoder->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
    media->previewHeight =
        evenAtLeastTwo(static_cast<long long>(screen->height) * previewWidth / screen->width);
    media->previewScaler.reset(sws_getContext(screen->width, screen->height, source, previewWidth,
                                              media->previewHeight, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR,
                                              nullptr, nullptr, nullptr));
    media->picture.reset(av_frame_alloc());
    media->picture->format = encoder->pix_fmt;
    media->picture->width = encoder->width;
    media->picture->height = encoder->height;
    if (!media->scaler || !media->previewScaler || av_frame_get_buffer(media->picture.get(), 0) < 0) {
        return RecorderNoEncoder;
    }
    media->preview.resize(std::size_t(previewWidth) * media->previewHeight * 4);
    figures.width = encoder->width;
    figures.height = encoder->height;
    return 0;
}

void ScreenRecording::run()
{
    using Clock = std::chrono::steady_clock;
    const std::int64_t cpuAtStart = threadCpuNs();
    const int frameRate = media->encoder->time_base.den;
    PacketPointer packet(av_packet_alloc());
    FramePointer screen(av_frame_alloc());
    Clock::time_point first;
    std::int64_t lastIndex = -1;
    std::int64_t lastPreviewSecond = -1;
    int failure = 0;

    if (callbacks.onStarted) {
        callbacks.onStarted();
    }
    // At least one picture, so that even a stop right after the start leaves a file to play.
    while ((!stopping.load() || figures.frames == 0) && failure == 0) {
        failure = av_read_frame(media->input.get(), packet.get());
        if (failure < 0) {
            break;
        }
        const Clock::time_point now = Clock::now();
        failure = avcodec_send_packet(media->decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (failure < 0 || (failure = avcodec_receive_frame(media->decoder.get(), screen.get())) < 0) {
            break;
        }
        if (lastIndex < 0) {
            first = now;
        }
        // The picture's place in time comes from the clock: a late picture leaves a gap, which
        // is counted, and a second picture in the same frame time is not written.
        const double seconds = std::chrono::duration<double>(now - first).count();
        const std::int64_t index = std::llround(seconds * frameRate);
        if (index > lastIndex) {
            if (lastIndex >= 0) {
                figures.dropped += index - lastIndex - 1;
            }
            lastIndex = index;
            failure = av_frame_make_writable(media->picture.get());
            if (failure == 0) {
                sws_scale(media->scaler.get(), screen->data, screen->linesize, 0, screen->height,
                          media->picture->data, media->picture->linesize);
                media->picture->pts = index;
                failure = media->writeEncoded(media->picture.get());
                ++figures.frames;
            }
            const std::int64_t second = index / frameRate;
            if (failure == 0 && second != lastPreviewSecond) {
                lastPreviewSecond = second;
                unsigned char* planes[4] = {media->preview.data(), nullptr, nullptr, nullptr};
                int strides[4] = {previewWidth * 4, 0, 0, 0};
                sws_scale(media->previewScaler.get(), screen->data, screen->linesize, 0, screen->height,
                          planes, strides);
                ++figures.previews;
                if (callbacks.onPreviewImage) {
                    callbacks.onPreviewImage(media->preview.data(), int(media->preview.size()), previewWidth,
                                             media->previewHeight, RecorderPreviewBgra);
                }
                if (callbacks.onProgress) {
                    callbacks.onProgress(index * 1000 / frameRate);
                }
            }
        }
        av_frame_unref(screen.get());
    }
    if (lastIndex >= 0) {
        figures.durationMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
    }
    if (failure < 0) {
        report("the recording broke off", failure);
        figures.error = failure;
    }
    // The encoder's held-back pictures, then the file's index.
    const int flushed = media->writeEncoded(nullptr);
    const int completed = av_write_trailer(media->output.get());
    if (figures.error == 0 && (flushed < 0 || completed < 0)) {
        figures.error = flushed < 0 ? flushed : completed;
    }
    figures.captureCpuNs = threadCpuNs() - cpuAtStart;
    if (failure < 0 && callbacks.onError) {
        callbacks.onError(failure);
    }
}

RecordingFigures ScreenRecording::stop()
{
    stopping = true;
    if (thread.joinable()) {
        thread.join();
        media = std::make_unique<Media>();
        if (callbacks.onStopped) {
            callbacks.onStopped();
        }
    }
    return figures;
}
