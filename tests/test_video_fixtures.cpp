// Test videos written through libavformat/libavcodec, and read back.
#include "test_video_fixtures.h"

#include <memory>
#include <stdexcept>

#include "FFmpegPtr.h"
#include "TestSupport.h"
#include "VideoInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kAudioRate = kTestAudioRate;
constexpr int kAudioSamples = kTestAudioSamples;  // one 25th of a second

// Turns each failed libav step into an exception carrying the step's name, so a broken fixture
// stops the test at once.
void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("test video: " + what);
}

// The 6 x 6 x 6 colour cube used as the palette of PAL8 streams.
uint32_t PaletteEntry(int index) {
  // Indices 216 to 255 lie outside the cube and map to opaque black.
  if (index >= 216) return 0xFF000000u;
  // Each channel steps by 51, so its levels 0 to 5 give 0, 51, ..., 255. For example, index 215 =
  // 5*36 + 5*6 + 5 gives 0xFFFFFFFF, opaque white.
  const uint32_t r = (index / 36) * 51, g = (index / 6 % 6) * 51, b = (index % 6) * 51;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Quantises each 8-bit channel to a level from 0 to 5 by multiplying by 6 and dividing by 256; for
// example, 200 * 6 / 256 = 4. Red is read from the low byte and blue from bits 16-23, the order
// SourceFrame writes pixels back in.
int PaletteIndex(uint32_t rgb) {
  const int r = int(rgb & 255) * 6 / 256, g = int(rgb >> 8 & 255) * 6 / 256,
            b = int(rgb >> 16 & 255) * 6 / 256;
  // The same r*36 + g*6 + b split that PaletteEntry decodes, so PaletteEntry(PaletteIndex(p)) is p
  // snapped to the nearest-below cube colour.
  return r * 36 + g * 6 + b;
}

// Per-stream state of WriteTestVideo. The encoder and the cached scaler are owned here, and the
// packet count persists across Encode calls.
struct TOutStream {
  TTestStream source;
  AVStream* stream = nullptr;
  int packets = 0;  // packets the encoder gave so far
  TCodecContextPtr encoder;
  TSwsContextPtr scaler;
};

// Audio gets mono S16 at kAudioRate with a 1/rate time base. Video gets the inverse of its frame
// rate as its time base, so a pts counts frames; for example, a rate of 30/1 gives 1/30. With no
// B-frames, packets leave the encoder in frame order.
void OpenEncoder(AVFormatContext& format, TOutStream& s) {
  const AVCodec* codec =
      avcodec_find_encoder_by_name(s.source.audio ? s.source.audioCodec.c_str() : s.source.codec.c_str());
  Check(codec != nullptr, "no encoder " + s.source.codec);
  s.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext& c = *s.encoder;
  if (s.source.audio) {
    c.sample_fmt = AV_SAMPLE_FMT_S16;
    c.sample_rate = kAudioRate;
    av_channel_layout_default(&c.ch_layout, 1);
    c.time_base = AVRational{1, kAudioRate};
  } else {
    c.width = s.source.width;
    c.height = s.source.height;
    c.pix_fmt = s.source.pixelFormat;
    c.time_base = av_inv_q(s.source.rate);
    c.framerate = s.source.rate;
    c.gop_size = 12;
    c.max_b_frames = 0;
    // x264: key frames every 12 frames and nowhere else.
    if (s.source.codec == "libx264") av_opt_set(c.priv_data, "x264-params", "scenecut=0:log=-1", 0);
  }
  // This flag must be set before avcodec_open2, so that the encoder puts its headers into
  // extradata, which avcodec_parameters_from_context then copies to the stream.
  if (format.oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  Check(avcodec_open2(&c, codec, nullptr) >= 0, "cannot open " + s.source.codec);
  s.stream = avformat_new_stream(&format, nullptr);
  Check(avcodec_parameters_from_context(s.stream->codecpar, &c) >= 0, "parameters");
  // This is only a request: the muxer may change the stream time base at avformat_write_header,
  // which is why Encode rescales every packet.
  s.stream->time_base = c.time_base;
  s.stream->avg_frame_rate = s.source.audio ? AVRational{0, 1} : s.source.rate;
}

// PAL8 frames are written directly, with one index byte per pixel in plane 0 and the 256-entry
// palette in plane 1. Every other format is converted from the BGR24 picture by sws_scale.
void FillVideoFrame(TOutStream& s, AVFrame& frame, int i) {
  const Bitmap24 picture = SourceFrame(s.source, i);
  if (s.source.pixelFormat == AV_PIX_FMT_PAL8) {
    for (int y = 0; y < s.source.height; ++y)
      for (int x = 0; x < s.source.width; ++x)
        frame.data[0][y * frame.linesize[0] + x] = uint8_t(PaletteIndex(picture.Pixel(x, y)));
    auto* palette = reinterpret_cast<uint32_t*>(frame.data[1]);
    for (int k = 0; k < 256; ++k) palette[k] = PaletteEntry(k);
    return;
  }
  // release hands the old context to sws_getCachedContext, which reuses it while the parameters
  // match; reset takes ownership of whatever it returns.
  s.scaler.reset(sws_getCachedContext(s.scaler.release(), s.source.width, s.source.height, AV_PIX_FMT_BGR24,
                                      s.source.width, s.source.height, s.source.pixelFormat, kScaleFlags,
                                      nullptr, nullptr, nullptr));
  const uint8_t* src[4] = {picture.Bits(), nullptr, nullptr, nullptr};
  const int stride[4] = {int(picture.Stride()), 0, 0, 0};
  sws_scale(s.scaler.get(), src, stride, 0, s.source.height, frame.data, frame.linesize);
}

void FillAudioFrame(AVFrame& frame, int i) {
  auto* samples = reinterpret_cast<int16_t*>(frame.data[0]);
  for (int k = 0; k < kAudioSamples; ++k) samples[k] = TestAudioSample(i, k);
}

// A null frame puts the encoder into draining, so the loop then empties its delayed packets. The
// loop ends once no packet is ready.
void Encode(AVFormatContext& format, TOutStream& s, AVFrame* frame) {
  Check(avcodec_send_frame(s.encoder.get(), frame) >= 0, "send frame");
  TPacketPtr packet(av_packet_alloc());
  while (avcodec_receive_packet(s.encoder.get(), packet.get()) >= 0) {
    // The counter includes dropped packets and persists across calls, so dropPackets 2 discards
    // exactly the stream's first two packets.
    if (s.packets++ < s.source.dropPackets) {
      av_packet_unref(packet.get());
      continue;
    }
    packet->stream_index = s.stream->index;
    av_packet_rescale_ts(packet.get(), s.encoder->time_base, s.stream->time_base);
    Check(av_interleaved_write_frame(&format, packet.get()) >= 0, "write packet");
  }
}

// Audio pts counts samples, so frame i starts at (i + firstPts) * kAudioSamples. Video takes
// pts[i] when a list is given, and otherwise i + firstPts.
void EncodeFrame(AVFormatContext& format, TOutStream& s, int i) {
  TFramePtr frame(av_frame_alloc());
  if (s.source.audio) {
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = kAudioSamples;
    frame->sample_rate = kAudioRate;
    av_channel_layout_default(&frame->ch_layout, 1);
    frame->pts = int64_t(i + s.source.firstPts) * kAudioSamples;
  } else {
    frame->format = s.source.pixelFormat;
    frame->width = s.source.width;
    frame->height = s.source.height;
    frame->pts = s.source.pts.empty() ? i + s.source.firstPts : s.source.pts[std::size_t(i)];
  }
  // av_frame_get_buffer sizes the buffer from the format, dimensions or samples and layout set
  // above, so those fields must come first.
  Check(av_frame_get_buffer(frame.get(), 0) >= 0, "frame buffer");
  if (s.source.audio)
    FillAudioFrame(*frame, i);
  else
    FillVideoFrame(s, *frame, i);
  Encode(format, s, frame.get());
}

}  // namespace

// Values stay within -1000..999; for example, i = 0 and k = 0 give -1000.
int16_t TestAudioSample(int i, int k) { return int16_t((k * 97 + i * 13) % 2000 - 1000); }

Bitmap24 SourceFrame(const TTestStream& source, int i) {
  Bitmap24 picture = TestPicture(source.width, source.height, source.seed + unsigned(i) * 7919u);
  if (source.pixelFormat != AV_PIX_FMT_PAL8) return picture;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x) {
      const uint32_t argb = PaletteEntry(PaletteIndex(picture.Pixel(x, y)));
      picture.SetPixel(x, y, ((argb >> 16) & 255) | (argb & 0xFF00) | ((argb & 255) << 16));
    }
  return picture;
}

// The muxer is chosen from the path's extension. All encoders are opened before the header is
// written. Frames are then interleaved index by index across streams, and a shorter stream simply
// stops early.
void WriteTestVideo(const std::string& path, const std::vector<TTestStream>& streams,
                    const std::string& comment) {
  AVFormatContext* raw = nullptr;
  Check(avformat_alloc_output_context2(&raw, nullptr, nullptr, path.c_str()) >= 0, "muxer for " + path);
  TOutputFormatPtr format(raw);
  if (!comment.empty()) av_dict_set(&format->metadata, "comment", comment.c_str(), 0);
  std::vector<TOutStream> out(streams.size());
  int longest = 0;
  for (std::size_t k = 0; k < streams.size(); ++k) {
    out[k].source = streams[k];
    OpenEncoder(*format, out[k]);
    longest = std::max(longest, streams[k].frames);
  }
  Check(avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0, "open " + path);
  Check(avformat_write_header(format.get(), nullptr) >= 0, "header");
  for (int i = 0; i < longest; ++i)
    for (TOutStream& s : out)
      if (i < s.source.frames) EncodeFrame(*format, s, i);
  // Flushing each encoder writes its delayed packets before the trailer closes the file.
  for (TOutStream& s : out) Encode(*format, s, nullptr);
  Check(av_write_trailer(format.get()) >= 0, "trailer");
}

TReadBack ReadBackVideo(const std::string& path) {
  TReadBack r;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
    // A stream count of -1 tells callers that the file could not be opened at all.
    r.streams = -1;
    return r;
  }
  TInputFormatPtr format(raw);
  avformat_find_stream_info(format.get(), nullptr);
  r.streams = int(format->nb_streams);
  int video = -1;
  for (int k = 0; k < r.streams; ++k) {
    const AVCodecParameters& par = *format->streams[k]->codecpar;
    if (par.codec_type == AVMEDIA_TYPE_AUDIO) ++r.audioStreams;
    if (par.codec_type != AVMEDIA_TYPE_VIDEO) continue;
    ++r.videoStreams;
    if (video < 0) video = k;
  }
  // With no video stream, only the stream counts are filled in.
  if (video < 0) return r;
  const AVStream& st = *format->streams[video];
  r.codec = avcodec_get_name(st.codecpar->codec_id);
  r.timeBase = st.time_base;
  r.width = st.codecpar->width;
  r.height = st.codecpar->height;
  TPacketPtr packet(av_packet_alloc());
  while (av_read_frame(format.get(), packet.get()) >= 0) {
    // One key flag is recorded per non-empty packet of the first video stream, in file order.
    if (packet->stream_index == video && packet->size > 0) r.keys.push_back(packet->flags & AV_PKT_FLAG_KEY);
    av_packet_unref(packet.get());
  }
  // This second opening decodes from the start, because the packet loop above read the file to its
  // end.
  TVideoInput input;
  TBitmapInfoHeader header;
  if (!input.Open(path) || !input.ReadFormat(video, header)) return r;
  for (;;) {
    const TDecodeResult got = input.DecodeNext();
    if (got == TDecodeResult::End) break;
    // Frames that fail to decode are skipped rather than ending the read, so frames can be shorter
    // than keys.
    if (got == TDecodeResult::Error) continue;
    Bitmap24 picture(r.width, r.height);
    if (input.ConvertFrame(picture)) r.frames.push_back(std::move(picture));
  }
  return r;
}

// Returns the raw payload of every packet of any video stream, in file order; the result is empty
// when the file cannot be opened.
std::vector<std::string> VideoPackets(const std::string& path) {
  std::vector<std::string> packets;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return packets;
  TInputFormatPtr format(raw);
  TPacketPtr packet(av_packet_alloc());
  while (av_read_frame(raw, packet.get()) >= 0) {
    if (raw->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      packets.emplace_back(reinterpret_cast<const char*>(packet->data), std::size_t(packet->size));
    av_packet_unref(packet.get());
  }
  return packets;
}
