// The output's INFO comment and its sound, copied or decoded to PCM.
#include "OutputSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// Sound that starts this much (seconds) after the picture cannot be copied:
// an AVI file plays its sound from the picture's start.
constexpr double kMaxCopiedDelay = 0.01;

// Converts a timestamp in units of base to seconds; for example, 3000 with base 1/1000 gives 3.0.
double Seconds(int64_t ts, AVRational base) { return double(ts) * av_q2d(base); }

std::string CodecName(const AVCodecParameters& par) { return avcodec_get_name(par.codec_id); }

}  // namespace

TOutputSound::TOutputSound() = default;

TOutputSound::~TOutputSound() { swr_free(&FResampler); }

// Opens the input a second time for its sound alone, picks its first audio stream, and for the
// mode either checks that the stream can be copied into AVI or sets up its decoder. An empty
// return is success, also when mode is None or the input has no audio stream.
std::string TOutputSound::OpenAudio(const std::string& path, TAudioMode mode) {
  if (mode == TAudioMode::None) return "";
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return "The sound cannot be read";
  FInput.reset(raw);
  if (avformat_find_stream_info(FInput.get(), nullptr) < 0) return "The sound cannot be read";
  int audio = -1;
  const AVStream* video = nullptr;
  for (unsigned i = 0; i < FInput->nb_streams; ++i) {
    const AVStream* st = FInput->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && audio < 0) audio = int(i);
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        video == nullptr)
      video = st;
    // Every stream is discarded first and only the chosen audio stream is turned back on below, so
    // the demuxer can skip the picture's packets.
    FInput->streams[i]->discard = AVDISCARD_ALL;
  }
  if (audio < 0) {
    FInput.reset();
    return "";
  }
  const AVStream& st = *FInput->streams[audio];
  FInput->streams[audio]->discard = AVDISCARD_DEFAULT;
  // Sound times are measured from the picture's first time; an attached cover picture does not
  // count as the picture.
  if (video != nullptr && video->start_time != AV_NOPTS_VALUE)
    FVideoStart = Seconds(video->start_time, video->time_base);
  FPacket.reset(av_packet_alloc());
  FFrame.reset(av_frame_alloc());
  if (!FPacket || !FFrame) return "The sound cannot be read";
  FMode = mode;
  if (mode == TAudioMode::Pcm) {
    FInStream = audio;
    const std::string failure = OpenPcm();
    // On failure no stream stays selected, so WriteUntil writes no sound.
    if (!failure.empty()) FInStream = -1;
    return failure;
  }
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  // Copying needs a codec that the AVI muxer accepts; any other codec must be decoded to PCM.
  if (avi == nullptr || avformat_query_codec(avi, st.codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
    return "The sound's codec " + CodecName(*st.codecpar) +
           " cannot be stored in an AVI file; decode the sound to PCM instead";
  // Without its own start time, the sound is taken to start with the picture. For example, sound
  // at 0.50 s and picture at 0.00 s give a delay of 0.50, which is over 0.01 and is refused.
  const double start = st.start_time == AV_NOPTS_VALUE ? FVideoStart : Seconds(st.start_time, st.time_base);
  if (start - FVideoStart > kMaxCopiedDelay)
    return "The sound starts " + std::to_string(start - FVideoStart) +
           " s after the picture, which an AVI file cannot delay; decode the sound to PCM instead";
  FInStream = audio;
  return "";
}

std::string TOutputSound::OpenPcm() {
  const AVStream& st = *FInput->streams[FInStream];
  const AVCodec* codec = avcodec_find_decoder(st.codecpar->codec_id);
  if (codec == nullptr) return "The sound's codec " + CodecName(*st.codecpar) + " cannot be decoded";
  FDecoder.reset(avcodec_alloc_context3(codec));
  if (!FDecoder || avcodec_parameters_to_context(FDecoder.get(), st.codecpar) < 0)
    return "The sound cannot be decoded";
  // Makes best_effort_timestamp come out in the stream's time base, which QueueFrame turns into
  // seconds.
  FDecoder->pkt_timebase = st.time_base;
  if (avcodec_open2(FDecoder.get(), codec, nullptr) < 0) return "The sound cannot be decoded";
  FSampleRate = FDecoder->sample_rate;
  FChannels = FDecoder->ch_layout.nb_channels;
  if (FSampleRate <= 0 || FChannels <= 0) return "The sound has no sample rate or no channels";
  // Allocated without settings; swr_convert_frame sets it up from the formats of the decoded frame
  // and the target frame.
  FResampler = swr_alloc();
  if (FResampler == nullptr) return "The sound cannot be decoded";
  return "";
}

bool TOutputSound::AddStreams(AVFormatContext& out) {
  if (!FComment.empty() && av_dict_set(&out.metadata, "comment", FComment.c_str(), 0) < 0) return false;
  if (FInStream < 0) return true;
  FOutStream = avformat_new_stream(&out, nullptr);
  if (FOutStream == nullptr) return false;
  const AVStream& in = *FInput->streams[FInStream];
  if (FMode == TAudioMode::Copy) {
    if (avcodec_parameters_copy(FOutStream->codecpar, in.codecpar) < 0) return false;
    FOutStream->codecpar->codec_tag = 0;  // the muxer's own tag for the codec
    FOutStream->time_base = in.time_base;
    return true;
  }
  AVCodecParameters& par = *FOutStream->codecpar;
  par.codec_type = AVMEDIA_TYPE_AUDIO;
  par.codec_id = AV_CODEC_ID_PCM_S16LE;
  par.format = AV_SAMPLE_FMT_S16;
  par.sample_rate = FSampleRate;
  av_channel_layout_default(&par.ch_layout, FChannels);
  par.bits_per_coded_sample = 16;
  // For example, 2 channels at 44100 Hz give block_align 4 and bit_rate 1411200.
  par.block_align = 2 * FChannels;
  par.bit_rate = int64_t(16) * FChannels * FSampleRate;
  // One tick per sample, so the packet times in WritePcm are sample counts.
  FOutStream->time_base = AVRational{1, FSampleRate};
  return true;
}

bool TOutputSound::WriteUntil(AVFormatContext& out, double seconds) {
  if (FInStream < 0 || FOutStream == nullptr) return true;
  return FMode == TAudioMode::Copy ? WriteCopied(out, seconds) : WritePcm(out, seconds);
}

// Returns the next packet of the sound stream and drops those of other streams; false at the end
// or on a read error.
bool TOutputSound::ReadPacket() {
  for (;;) {
    if (av_read_frame(FInput.get(), FPacket.get()) < 0) return false;
    if (FPacket->stream_index == FInStream) return true;
    av_packet_unref(FPacket.get());
  }
}

// Passes the sound's packets on unchanged except for their times, which are shifted so that the
// picture's start is zero.
bool TOutputSound::WriteCopied(AVFormatContext& out, double seconds) {
  const AVRational base = FInput->streams[FInStream]->time_base;
  // The picture's start in the sound's ticks. For FVideoStart 1.0 s and base 1/1000 it is 1000, so
  // a packet at 1500 plays 0.5 s into the output.
  const int64_t offset = std::llround(FVideoStart / av_q2d(base));
  for (;;) {
    // A packet read in an earlier call and held back because it lay past that call's limit is
    // written first.
    if (!FPacketReady) {
      if (FEnded || !ReadPacket()) {
        FEnded = true;
        return true;
      }
      FPacketReady = true;
    }
    AVPacket& p = *FPacket;
    const int64_t ts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
    if (ts != AV_NOPTS_VALUE) {
      if (Seconds(ts - offset, base) >= seconds) return true;  // a later frame's sound
      if (p.duration > 0 && ts - offset + p.duration <= 0) {
        av_packet_unref(&p);  // sound from before the picture's start
        FPacketReady = false;
        continue;
      }
      // A packet that begins just before the picture plays from its start.
      p.pts = p.dts = av_rescale_q(std::max<int64_t>(ts - offset, 0), base, FOutStream->time_base);
    }
    // A packet without a time is passed on with none; only its duration is converted.
    p.duration = av_rescale_q(p.duration, base, FOutStream->time_base);
    p.stream_index = FOutStream->index;
    p.pos = -1;
    FPacketReady = false;
    // The muxer does not take the packet: its data is released here.
    const bool written = av_write_frame(&out, &p) >= 0;
    av_packet_unref(&p);
    if (!written) return false;
  }
}

bool TOutputSound::WritePcm(AVFormatContext& out, double seconds) {
  // The target in samples from the picture's start; for example, 2.5 s at 48000 Hz is 120000
  // samples.
  const int64_t limit = std::llround(seconds * FSampleRate);
  while (FWritten < limit) {
    // FPending holds interleaved values, one per channel for each sample.
    const int64_t queued = int64_t(FPending.size()) / FChannels;
    if (queued == 0) {
      // Decoding stops for good at the end or on a failure; the sound written so far stands and
      // the call still succeeds.
      if (FEnded || !DecodeMore()) {
        FEnded = true;
        return true;
      }
      continue;
    }
    // Writes up to the limit at most; the rest waits in FPending for a later call.
    const int64_t n = std::min(queued, limit - FWritten);
    const std::size_t values = std::size_t(n) * FChannels;
    if (av_new_packet(FPacket.get(), int(values * sizeof(int16_t))) < 0) return false;
    std::memcpy(FPacket->data, FPending.data(), values * sizeof(int16_t));
    FPacket->pts = FPacket->dts = av_rescale_q(FWritten, AVRational{1, FSampleRate}, FOutStream->time_base);
    FPacket->duration = av_rescale_q(n, AVRational{1, FSampleRate}, FOutStream->time_base);
    FPacket->stream_index = FOutStream->index;
    FPacket->flags |= AV_PKT_FLAG_KEY;
    FPending.erase(FPending.begin(), FPending.begin() + std::ptrdiff_t(values));
    FWritten += n;
    const bool written = av_write_frame(&out, FPacket.get()) >= 0;
    av_packet_unref(FPacket.get());
    if (!written) return false;
  }
  return true;
}

// Brings one decoded frame into FPending and feeds packets whenever the decoder asks for more. At
// the input's end it flushes the decoder, and it returns false once no frame comes out.
bool TOutputSound::DecodeMore() {
  for (;;) {
    const int got = avcodec_receive_frame(FDecoder.get(), FFrame.get());
    if (got == 0) {
      QueueFrame();
      av_frame_unref(FFrame.get());
      return true;
    }
    if (got != AVERROR(EAGAIN)) return false;  // the end, or a decoder that broke
    if (!ReadPacket()) {
      // Flushing brings out what the decoder still holds.
      if (avcodec_send_packet(FDecoder.get(), nullptr) < 0) return false;
      continue;
    }
    // A packet that cannot be decoded is skipped.
    avcodec_send_packet(FDecoder.get(), FPacket.get());
    av_packet_unref(FPacket.get());
  }
}

void TOutputSound::QueueFrame() {
  TFramePtr converted(av_frame_alloc());
  if (!converted) return;
  converted->format = AV_SAMPLE_FMT_S16;
  converted->sample_rate = FSampleRate;
  av_channel_layout_default(&converted->ch_layout, FChannels);
  int ok = swr_convert_frame(FResampler, converted.get(), FFrame.get());
  // When the frame's format differs from the resampler's settings, the resampler is closed so that
  // the next conversion sets it up again from this frame.
  if (ok == AVERROR_INPUT_CHANGED || ok == AVERROR_OUTPUT_CHANGED) {
    swr_close(FResampler);
    ok = swr_convert_frame(FResampler, converted.get(), FFrame.get());
  }
  if (ok < 0 || converted->nb_samples <= 0) return;
  // Where the frame belongs in the output, in samples from the picture's
  // start. Timestamps within 10 ms of the running count are taken as
  // continuous, so rounding never tears the sound.
  const int64_t expected = FWritten + int64_t(FPending.size()) / FChannels;
  int64_t start = expected;
  const int64_t ts = FFrame->best_effort_timestamp;
  if (ts != AV_NOPTS_VALUE) {
    const double t = Seconds(ts, FInput->streams[FInStream]->time_base) - FVideoStart;
    start = std::llround(t * FSampleRate);
    // For example, at 48000 Hz the tolerance is 480 samples, so a frame 300 samples off is placed
    // right after the queued sound.
    if (std::llabs(start - expected) <= FSampleRate / 100) start = expected;
  }
  const auto* data = reinterpret_cast<const int16_t*>(converted->data[0]);
  const int64_t n = converted->nb_samples;
  int64_t skip = 0;
  // Silence fills the samples between the queued sound and the frame's start.
  if (start > expected)
    FPending.insert(FPending.end(), std::size_t(start - expected) * FChannels, int16_t(0));  // a gap
  else
    skip = expected - start;  // before the picture, or over sound already queued
  // Only the part of the frame past the samples already counted is queued; a frame that lies
  // wholly before them adds nothing.
  if (skip < n) FPending.insert(FPending.end(), data + skip * FChannels, data + n * FChannels);
}
