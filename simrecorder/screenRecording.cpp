#include "screenRecording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files whose name says nothing FFmpeg knows get this container; Matroska also stays readable
// when the process ends before the file is completed.
const char* const defaultFormat = "matroska";
const int previewWidth = 320;
const int audioSampleRate = 48000;
const int audioChannels = 2;
const int defaultAudioBitRate = 128000;
// Keyframes, MP4 fragments and Matroska clusters this far apart: what a kill of the process
// loses at most.
const int fragmentMs = 1000;
const int fileBufferBytes = 64 * 1024;
// How long a start waits for the audio server to open the sound devices, and a stop for the
// sound's threads to end.
const std::chrono::milliseconds soundOpenLimit{1000};
const std::chrono::milliseconds soundStopLimit{1000};

// The output file's descriptor, for FFmpeg's writes through our own I/O context.
int writeFile(void* opaque, std::uint8_t* data, int size)
{
    const int fd = *static_cast<int*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, std::size_t(size - done));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return AVERROR(written < 0 ? errno : EIO);
        }
        done += int(written);
    }
    return size;
}

std::int64_t seekFile(void* opaque, std::int64_t offset, int whence)
{
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info;
        return fstat(fd, &info) == 0 ? std::int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

struct InputDeleter
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// The file's I/O context is our own (see openFile): its buffer and itself are freed here,
// the descriptor by its holder.
struct OutputDeleter
{
    void operator()(AVFormatContext* context) const
    {
        if (context->pb) {
            av_freep(&context->pb->buffer);
            avio_context_free(&context->pb);
        }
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
struct ResampleDeleter
{
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoDeleter
{
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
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

// The sound of one device: read from the audio server, converted for the encoder, and
// written as a stream of its own on a thread of its own.
struct AudioTrack
{
    std::string device;
    std::unique_ptr<AVFormatContext, InputDeleter> input;
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder;
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder;
    std::unique_ptr<SwrContext, ResampleDeleter> resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
    AVStream* stream = nullptr;
    std::int64_t samples = 0;
    std::thread thread;
    // Set, under the media's fileMutex, when a stop left the thread behind: it writes no more.
    bool abandoned = false;
    // Set, under the media's endMutex, when the thread is done.
    bool finished = false;
};

// A sound input opened on a thread of its own. libpulse's connect waits up to half a minute for
// a server that accepts and does not answer, which would hold recorder_start (and with it the
// caller's user-interface thread) as long: the caller waits until a deadline, then records
// without the device, and the thread closes the input itself whenever the open returns.
class PendingInput
{
public:
    explicit PendingInput(const std::string& device) : device(device), shared(std::make_shared<Shared>())
    {
        std::thread([shared = shared, device] {
            AVFormatContext* opened = nullptr;
            int result = AVERROR_DEMUXER_NOT_FOUND;
            if (const AVInputFormat* server = av_find_input_format("pulse")) {
                AVDictionary* options = nullptr;
                av_dict_set_int(&options, "sample_rate", audioSampleRate, 0);
                av_dict_set_int(&options, "channels", audioChannels, 0);
                result = avformat_open_input(&opened, device.c_str(), server, &options);
                av_dict_free(&options);
            }
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->abandoned) {
                avformat_close_input(&opened);
                return;
            }
            shared->input = opened;
            shared->result = result;
            shared->done = true;
            shared->ready.notify_all();
        }).detach();
    }
    ~PendingInput()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->abandoned = true;
        avformat_close_input(&shared->input);
    }
    PendingInput(const PendingInput&) = delete;
    PendingInput& operator=(const PendingInput&) = delete;

    // The opened input, now the caller's; null when it failed or was not open by the deadline
    // (a line on stderr says which).
    AVFormatContext* take(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        if (!shared->ready.wait_until(lock, deadline, [this] { return shared->done; })) {
            std::fprintf(stderr, "recorder: the audio server does not answer for %s: recording without it\n",
                         device.c_str());
            return nullptr;
        }
        if (shared->result < 0) {
            report(("no sound from " + device).c_str(), shared->result);
            return nullptr;
        }
        AVFormatContext* opened = shared->input;
        shared->input = nullptr;
        return opened;
    }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        bool abandoned = false;
        AVFormatContext* input = nullptr;
        int result = 0;
    };
    std::string device;
    std::shared_ptr<Shared> shared;
};

// Closed after the output context that writes to it.
struct FileDescriptor
{
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

struct ScreenRecording::Media
{
    std::unique_ptr<AVFormatContext, InputDeleter> input;
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder;
    FileDescriptor file;
    std::unique_ptr<AVFormatContext, OutputDeleter> output;
    std::unique_ptr<AVCodecContext, CodecDeleter> encoder;
    AVStream* stream = nullptr;
    std::unique_ptr<SwsContext, ScaleDeleter> scaler;
    std::unique_ptr<SwsContext, ScaleDeleter> previewScaler;
    FramePointer picture;
    std::vector<unsigned char> preview;
    int previewHeight = 0;
    std::vector<std::unique_ptr<AudioTrack>> audio;
    // The streams' threads share the file.
    std::mutex fileMutex;
    std::atomic<bool> stopping{false};
    std::mutex endMutex;
    std::condition_variable soundEnded;
    // Sound takes its place in time from this clock, as the pictures do.
    std::chrono::steady_clock::time_point began;

    // Encodes the frame (null: what the encoder still holds) and writes the packets; those of
    // a sound track (null for the pictures) only while it is not left behind.
    int writeEncoded(AVCodecContext* codec, AVStream* target, AVFrame* frame,
                     const AudioTrack* track = nullptr);
    // A track of the device's sound from its opened input, which it takes.
    std::unique_ptr<AudioTrack> openAudio(const std::string& device, AVFormatContext* opened, int bitRate);
    int openFile(const std::string& path);
};

int ScreenRecording::Media::openFile(const std::string& path)
{
    // Opened here, not by FFmpeg: a link at the path's end is not followed (it could point at
    // any file of the user), and a pipe or a device would hold open() until a reader comes,
    // so only a plain file is written, and it is emptied only once it is known to be one.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "recorder: %s cannot be written: %s\n", path.c_str(), std::strerror(errno));
        return RecorderCannotWrite;
    }
    file.fd = fd;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "recorder: %s is not a plain file\n", path.c_str());
        return RecorderCannotWrite;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (ftruncate(fd, 0) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        std::fprintf(stderr, "recorder: %s cannot be written: %s\n", path.c_str(), std::strerror(errno));
        return RecorderCannotWrite;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(fileBufferBytes));
    output->pb = buffer
                     ? avio_alloc_context(buffer, fileBufferBytes, 1, &file.fd, nullptr, writeFile, seekFile)
                     : nullptr;
    if (!output->pb) {
        av_free(buffer);
        return RecorderCannotWrite;
    }
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    return 0;
}

int ScreenRecording::Media::writeEncoded(AVCodecContext* codec, AVStream* target, AVFrame* frame,
                                         const AudioTrack* track)
{
    int result = avcodec_send_frame(codec, frame);
    if (result < 0) {
        return result;
    }
    PacketPointer packet(av_packet_alloc());
    for (;;) {
        result = avcodec_receive_packet(codec, packet.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            return 0;
        }
        if (result < 0) {
            return result;
        }
        av_packet_rescale_ts(packet.get(), codec->time_base, target->time_base);
        packet->stream_index = target->index;
        std::lock_guard<std::mutex> lock(fileMutex);
        if (track && track->abandoned) {
            return AVERROR_EXIT;
        }
        result = av_interleaved_write_frame(output.get(), packet.get());
        if (result < 0) {
            return result;
        }
    }
}

std::unique_ptr<AudioTrack> ScreenRecording::Media::openAudio(const std::string& device,
                                                              AVFormatContext* opened, int bitRate)
{
    auto track = std::make_unique<AudioTrack>();
    track->device = device;
    track->input.reset(opened);
    int result = 0;
    if (opened->nb_streams < 1) {
        return nullptr;
    }
    const AVCodecParameters* sound = opened->streams[0]->codecpar;
    const AVCodec* pcm = avcodec_find_decoder(sound->codec_id);
    track->decoder.reset(avcodec_alloc_context3(pcm));
    if (!pcm || !track->decoder || avcodec_parameters_to_context(track->decoder.get(), sound) < 0 ||
        avcodec_open2(track->decoder.get(), pcm, nullptr) < 0) {
        return nullptr;
    }
    AVCodecContext* decoder = track->decoder.get();
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels =
            decoder->ch_layout.nb_channels > 0 ? decoder->ch_layout.nb_channels : audioChannels;
        av_channel_layout_uninit(&decoder->ch_layout);
        av_channel_layout_default(&decoder->ch_layout, channels);
    }

    // The container's own sound codec, or AAC where it has none or no encoder is there.
    const AVOutputFormat* format = output->oformat;
    const AVCodec* codec =
        format->audio_codec != AV_CODEC_ID_NONE ? avcodec_find_encoder(format->audio_codec) : nullptr;
    if (!codec && avformat_query_codec(format, AV_CODEC_ID_AAC, FF_COMPLIANCE_NORMAL) == 1) {
        codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    }
    if (!codec) {
        std::fprintf(stderr, "recorder: no sound encoder for %s\n", format->name);
        return nullptr;
    }
    track->encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = track->encoder.get();
    encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = audioSampleRate;
    av_channel_layout_default(&encoder->ch_layout, audioChannels);
    encoder->time_base = AVRational{1, audioSampleRate};
    encoder->bit_rate = bitRate > 0 ? bitRate : defaultAudioBitRate;
    if (format->flags & AVFMT_GLOBALHEADER) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    result = avcodec_open2(encoder, codec, nullptr);
    if (result < 0) {
        report("the sound encoder cannot be opened", result);
        return nullptr;
    }
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                            &decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        swr_free(&resampler);
        return nullptr;
    }
    track->resampler.reset(resampler);
    track->fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, 1));
    track->stream = avformat_new_stream(output.get(), nullptr);
    if (!track->fifo || !track->stream ||
        avcodec_parameters_from_context(track->stream->codecpar, encoder) < 0) {
        return nullptr;
    }
    track->stream->time_base = encoder->time_base;
    return track;
}

ScreenRecording::ScreenRecording(const RecordSettings& settings, const RecordCallbacks& callbacks)
    : settings(settings), callbacks(callbacks), media(std::make_shared<Media>())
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
        media = std::make_shared<Media>();
        return result;
    }
    media->began = std::chrono::steady_clock::now();
    thread = std::thread(&ScreenRecording::run, this);
    for (const auto& track : media->audio) {
        track->thread = std::thread(&ScreenRecording::recordSound, media, track.get());
    }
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
    if (!av_guess_format(nullptr, path.c_str(), nullptr) ||
        avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str()) < 0 || !output ||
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
    // A keyframe begins each fragment or cluster.
    encoder->gop_size = std::max(1, frameRate * fragmentMs / 1000);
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
    // A few threads keep up with the screen; the encoder's default, one per core, is more than
    // a recording needs on a machine that also runs the class.
    encoder->thread_count = 4;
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

    // Sound where the audio server has the chosen devices; the file is written without it.
    // Both are opened at once, each on a thread of its own, and waited for a second at most.
    std::vector<std::pair<std::string, std::unique_ptr<PendingInput>>> pending;
    for (const RecorderDevice* device : {&settings.microphone, &settings.speaker}) {
        const char* id = reinterpret_cast<const char*>(device->identification);
        const std::string name(id, strnlen(id, sizeof device->identification / 2));
        if (!name.empty()) {
            pending.emplace_back(name, std::make_unique<PendingInput>(name));
        }
    }
    const auto soundDeadline = std::chrono::steady_clock::now() + soundOpenLimit;
    for (auto& [name, input] : pending) {
        if (AVFormatContext* opened = input->take(soundDeadline)) {
            if (auto track = media->openAudio(name, opened, settings.audioBitRate)) {
                media->audio.push_back(std::move(track));
            }
        }
    }
    figures.audioStreams = int(media->audio.size());

    // The path is a file's, never a URL: the file is opened here and FFmpeg only writes to it.
    result = media->openFile(path);
    if (result != 0) {
        return result;
    }
    // Each packet goes to the file as it is written, and the containers are written in pieces
    // of about a second that stay playable when the process dies without a stop: MP4 as
    // fragments (an empty index first), Matroska in short clusters.
    AVDictionary* pieces = nullptr;
    av_dict_set(&pieces, "flush_packets", "1", 0);
    if (av_opt_find(output->priv_data, "movflags", nullptr, 0, 0)) {
        av_dict_set(&pieces, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    if (av_opt_find(output->priv_data, "cluster_time_limit", nullptr, 0, 0)) {
        av_dict_set_int(&pieces, "cluster_time_limit", fragmentMs, 0);
    }
    result = avformat_write_header(output, &pieces);
    av_dict_free(&pieces);
    if (result < 0) {
        report("the file cannot be begun", result);
        return RecorderCannotWrite;
    }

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
    while ((!media->stopping.load() || figures.frames == 0) && failure == 0) {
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
                failure = media->writeEncoded(media->encoder.get(), media->stream, media->picture.get());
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
    // The encoder's held-back pictures.
    const int flushed = media->writeEncoded(media->encoder.get(), media->stream, nullptr);
    if (figures.error == 0 && flushed < 0) {
        figures.error = flushed;
    }
    figures.captureCpuNs = threadCpuNs() - cpuAtStart;
    if (failure < 0 && callbacks.onError) {
        callbacks.onError(failure);
    }
}

void ScreenRecording::recordSound(std::shared_ptr<Media> media, AudioTrack* track)
{
    AVCodecContext* encoder = track->encoder.get();
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    PacketPointer packet(av_packet_alloc());
    FramePointer sound(av_frame_alloc());
    FramePointer chunk(av_frame_alloc());
    int failure = 0;

    // Encodes whole frames of the encoder's size from the queue; at the end also the rest.
    auto encodeQueued = [&](bool last) {
        while (failure == 0 && (av_audio_fifo_size(track->fifo.get()) >= frameSize ||
                                (last && av_audio_fifo_size(track->fifo.get()) > 0))) {
            const int count = std::min(frameSize, av_audio_fifo_size(track->fifo.get()));
            av_frame_unref(chunk.get());
            chunk->nb_samples = count;
            chunk->format = encoder->sample_fmt;
            chunk->sample_rate = encoder->sample_rate;
            av_channel_layout_copy(&chunk->ch_layout, &encoder->ch_layout);
            if ((failure = av_frame_get_buffer(chunk.get(), 0)) < 0) {
                return;
            }
            av_audio_fifo_read(track->fifo.get(), reinterpret_cast<void**>(chunk->data), count);
            chunk->pts = track->samples;
            track->samples += count;
            failure = media->writeEncoded(encoder, track->stream, chunk.get(), track);
        }
    };

    while (!media->stopping.load() && failure == 0) {
        if ((failure = av_read_frame(track->input.get(), packet.get())) < 0) {
            break;
        }
        failure = avcodec_send_packet(track->decoder.get(), packet.get());
        av_packet_unref(packet.get());
        while (failure == 0 && avcodec_receive_frame(track->decoder.get(), sound.get()) == 0) {
            const int room = swr_get_out_samples(track->resampler.get(), sound->nb_samples);
            std::uint8_t** converted = nullptr;
            failure = av_samples_alloc_array_and_samples(&converted, nullptr, encoder->ch_layout.nb_channels,
                                                         room, encoder->sample_fmt, 0);
            if (failure >= 0) {
                const int count =
                    swr_convert(track->resampler.get(), converted, room,
                                const_cast<const std::uint8_t**>(sound->extended_data), sound->nb_samples);
                failure = count < 0 ? count : 0;
                // Devices run on clocks of their own: sound that runs ahead of the recording's
                // time is left out, and sound that falls behind leaves a gap, so that it stays
                // with the pictures.
                const std::int64_t due = std::int64_t(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - media->began).count() *
                    encoder->sample_rate);
                const std::int64_t queued = track->samples + av_audio_fifo_size(track->fifo.get()) + count;
                const std::int64_t slack = encoder->sample_rate / 5;
                if (queued < due - slack && av_audio_fifo_size(track->fifo.get()) == 0) {
                    track->samples += due - queued;
                }
                if (count > 0 && queued <= due + slack) {
                    av_audio_fifo_write(track->fifo.get(), reinterpret_cast<void**>(converted), count);
                }
                av_freep(&converted[0]);
                av_freep(&converted);
            }
            av_frame_unref(sound.get());
            encodeQueued(false);
        }
    }
    if (failure < 0) {
        report(("the sound of " + track->device + " broke off").c_str(), failure);
    }
    failure = 0;
    encodeQueued(true);
    media->writeEncoded(encoder, track->stream, nullptr, track);
    {
        std::lock_guard<std::mutex> lock(media->endMutex);
        track->finished = true;
    }
    media->soundEnded.notify_all();
}

RecordingFigures ScreenRecording::stop()
{
    media->stopping = true;
    if (thread.joinable()) {
        thread.join();
        // A sound device that stopped answering would hold its thread in its read for good: a
        // second after the stop it is left behind, its stream ending where it got to, and the
        // thread keeps the media until its read returns.
        const auto deadline = std::chrono::steady_clock::now() + soundStopLimit;
        for (const auto& track : media->audio) {
            std::unique_lock<std::mutex> ended(media->endMutex);
            const bool finished =
                media->soundEnded.wait_until(ended, deadline, [&] { return track->finished; });
            ended.unlock();
            if (finished) {
                track->thread.join();
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(media->fileMutex);
                track->abandoned = true;
            }
            track->thread.detach();
            std::fprintf(stderr, "recorder: the sound of %s does not answer: its stream ends here\n",
                         track->device.c_str());
        }
        // Every stream is complete: now the file's index.
        int completed = 0;
        {
            std::lock_guard<std::mutex> lock(media->fileMutex);
            completed = av_write_trailer(media->output.get());
        }
        if (figures.error == 0 && completed < 0) {
            figures.error = completed;
        }
        media = std::make_shared<Media>();
        if (callbacks.onStopped) {
            callbacks.onStopped();
        }
    }
    return figures;
}
