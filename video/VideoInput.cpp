// The video reader on libavformat, libavcodec and libswscale.
#include "VideoInput.h"

#include <algorithm>
#include <cstring>

#include "PictureFiles.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Decoder errors in a row, with no packet fed between them, after which
// the decoder counts as broken and the stream as over.
constexpr int kMaxErrorsInRow = 64;
// Largest frame count believed from a header.
constexpr int64_t kMaxFrameCount = 1 << 28;

// Prefers the average rate, then the stream's base rate. {0, 1} means unknown, and callers test
// `rate.num <= 0` for it.
AVRational FrameRate(const AVStream& st) {
  if (st.avg_frame_rate.num > 0 && st.avg_frame_rate.den > 0) return st.avg_frame_rate;
  if (st.r_frame_rate.num > 0 && st.r_frame_rate.den > 0) return st.r_frame_rate;
  return AVRational{0, 1};
}

// Frames in `duration` units of `base` at `rate`, rounded; 0 when unknown.
int64_t FramesIn(int64_t duration, AVRational base, AVRational rate) {
  if (duration == AV_NOPTS_VALUE || duration <= 0 || rate.num <= 0) return 0;
  // Rescaling into units of 1/rate counts frames. For example, 90000 ticks of 1/90000 at 25/1 give
  // 25 frames. AV_ROUND_PASS_MINMAX passes INT64_MIN and INT64_MAX through unscaled.
  return av_rescale_q_rnd(duration, base, av_inv_q(rate),
                          static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

bool IsFullRange(const AVFrame& f) {
  if (f.color_range == AVCOL_RANGE_JPEG) return true;
  const auto fmt = static_cast<AVPixelFormat>(f.format);
  // The YUVJ formats imply full range even when the frame's color_range does not say so.
  return fmt == AV_PIX_FMT_YUVJ420P || fmt == AV_PIX_FMT_YUVJ422P || fmt == AV_PIX_FMT_YUVJ444P ||
         fmt == AV_PIX_FMT_YUVJ440P || fmt == AV_PIX_FMT_YUVJ411P;
}

// Tells the scaler the frame's YUV matrix and range (RGB output is always
// full range); a scaler that takes no details (RGB input) ignores it.
void SetColourDetails(SwsContext* scaler, const AVFrame& f) {
  int* inv = nullptr;
  int* table = nullptr;
  int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                               &saturation) < 0)
    return;
  // An unspecified colorspace takes the library default; any other AVColorSpace value is passed to
  // sws_getCoefficients as it stands.
  const int space = f.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(f.colorspace);
  const int* coefficients = sws_getCoefficients(space);
  // The source range comes from the frame and the destination is forced to full range (1). The
  // table, brightness, contrast and saturation read above are kept.
  sws_setColorspaceDetails(scaler, coefficients, IsFullRange(f) ? 1 : 0, table, 1, brightness, contrast,
                           saturation);
}

constexpr int kMemoryBufferSize = 1 << 15;

}  // namespace

TBitmapInfoHeader MakeOutFormat(const TBitmapInfoHeader& stream) {
  TBitmapInfoHeader out = stream;
  out.biPlanes = 1;
  out.biBitCount = 24;
  out.biCompression = 0;
  // Rows are counted as 3 bytes a pixel with no padding, computed in 64 bits, e.g. 641x480 gives
  // 923040.
  out.biSizeImage = static_cast<uint32_t>(3LL * stream.biWidth * stream.biHeight);
  return out;
}

TVideoInput::TVideoInput() = default;
TVideoInput::~TVideoInput() = default;

bool TVideoInput::Open(const std::string& path) { return FinishOpen(nullptr, path.c_str()); }

bool TVideoInput::OpenDescriptor(int fd) {
  // libavformat's pipe protocol reads the descriptor as it is and leaves
  // it open when the input closes.
  return FinishOpen(nullptr, ("pipe:" + std::to_string(fd)).c_str());
}

bool TVideoInput::IsStillPicture() const {
  if (!FFormat || FFormat->iformat == nullptr) return false;
  // The image demuxers: "image2" for named files, "<codec>_pipe" for a
  // picture recognised by its contents.
  const std::string name = FFormat->iformat->name;
  const std::string pipe = "_pipe";
  // The name must be longer than "_pipe", so a demuxer named exactly "_pipe" does not count.
  return name == "image2" ||
         (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
}

// Reading callbacks of the custom I/O context over FMemory.
int TVideoInput::ReadMemory(void* opaque, uint8_t* buffer, int size) {
  auto& m = *static_cast<TMemoryFile*>(opaque);
  // SeekMemory keeps Pos within 0..Size, so `m.Size - m.Pos` cannot wrap. A read at the end
  // returns AVERROR_EOF instead of 0.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), m.Size - m.Pos);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, m.Data + m.Pos, n);
  m.Pos += n;
  return static_cast<int>(n);
}

int64_t TVideoInput::SeekMemory(void* opaque, int64_t offset, int whence) {
  auto& m = *static_cast<TMemoryFile*>(opaque);
  // AVSEEK_SIZE asks only for the total size; the position does not move.
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(m.Size);
  const int64_t size = static_cast<int64_t>(m.Size);
  int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = static_cast<int64_t>(m.Pos);
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // Keeps the new position within 0..Size without computing `base + offset` first. For example,
  // with Size 100 and Pos 40, SEEK_CUR by 70 is refused and by -40 moves to 0.
  if (offset > size - base || offset < -base) return AVERROR(EINVAL);
  m.Pos = static_cast<std::size_t>(base + offset);
  return base + offset;
}

bool TVideoInput::OpenMemory(const uint8_t* data, std::size_t size) {
  // Only the pointer and size are stored, not the bytes: the caller's buffer must stay valid while
  // the input reads. FMemory's address is the I/O context's opaque pointer.
  FMemory = TMemoryFile{data, size, 0};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kMemoryBufferSize));
  if (buffer == nullptr) return false;
  FAvio.reset(avio_alloc_context(buffer, kMemoryBufferSize, 0, &FMemory, ReadMemory, nullptr, SeekMemory));
  if (!FAvio) {
    // The I/O context was not made, so the buffer is freed here.
    av_free(buffer);
    return false;
  }
  AVFormatContext* raw = avformat_alloc_context();
  if (raw == nullptr) return false;
  raw->pb = FAvio.get();
  // With AVFMT_FLAG_CUSTOM_IO, closing the input leaves the I/O context in FAvio to its own owner.
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  return FinishOpen(raw, "");
}

// Opens `raw` (null: a context made here) on `url` and reads the stream
// information. avformat_open_input frees `raw` when it fails.
bool TVideoInput::FinishOpen(AVFormatContext* raw, const char* url) {
  // Failures with no library error code, such as failed frame or packet allocation, leave
  // FOpenFailure empty.
  FOpenFailure.clear();
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  int got = avformat_open_input(&raw, url, nullptr, nullptr);
  if (got < 0) {
    av_strerror(got, text, sizeof text);
    FOpenFailure = text;
    return false;
  }
  TInputFormatPtr format(raw);
  got = avformat_find_stream_info(format.get(), nullptr);
  if (got < 0) {
    av_strerror(got, text, sizeof text);
    FOpenFailure = text;
    return false;
  }
  FFrame.reset(av_frame_alloc());
  FPacket.reset(av_packet_alloc());
  if (!FFrame || !FPacket) return false;
  // FFormat is replaced only after every step has succeeded.
  FFormat = std::move(format);
  return true;
}

int TVideoInput::StreamCount() const { return FFormat ? static_cast<int>(FFormat->nb_streams) : 0; }

bool TVideoInput::IsVideo(int n) const {
  if (n < 0 || n >= StreamCount()) return false;
  const AVStream* st = FFormat->streams[n];
  // Attached pictures, such as cover art, are not counted as video.
  return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool TVideoInput::ReadFormat(int n, TBitmapInfoHeader& format) {
  if (!IsVideo(n)) return false;
  const AVCodecParameters& par = *FFormat->streams[n]->codecpar;
  if (par.width <= 0 || par.height <= 0) return false;
  if (static_cast<long long>(par.width) * par.height > kMaxPicturePixels) return false;
  const AVCodec* codec = avcodec_find_decoder(par.codec_id);
  if (codec == nullptr) return false;
  TCodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), &par) < 0) return false;
  // The packet time base lets the decoder fill best_effort_timestamp in the stream's units, which
  // FrameSeconds relies on.
  decoder->pkt_timebase = FFormat->streams[n]->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;

  format = TBitmapInfoHeader{};
  format.biWidth = par.width;
  format.biHeight = par.height;
  format.biBitCount = static_cast<uint16_t>(par.bits_per_coded_sample);
  format.biCompression = par.codec_tag;
  format.biSizeImage = 0;
  // Other streams are discarded so the demuxer drops their packets. SendNextPacket still skips any
  // that arrive.
  for (unsigned i = 0; i < FFormat->nb_streams; ++i)
    FFormat->streams[i]->discard = static_cast<int>(i) == n ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  FDecoder = std::move(decoder);
  FStream = n;
  // Choosing a stream resets the end, flush and error state, so decoding starts fresh.
  FFlushed = FEnded = FFrameReady = false;
  FErrorsInRow = 0;
  return true;
}

int TVideoInput::FirstFrame() const {
  if (FStream < 0) return 0;
  const AVStream& st = *FFormat->streams[FStream];
  const AVRational rate = FrameRate(st);
  // Only a container whose clock ticks once a frame numbers its frames.
  if (st.start_time == AV_NOPTS_VALUE || st.start_time <= 0 || rate.num <= 0) return 0;
  // Only when the time base equals 1/rate does start_time count frames. For example, a time base
  // of 1/25 at 25/1 with start_time 100 gives first frame 100, capped at kMaxFrameCount.
  if (av_cmp_q(av_inv_q(rate), st.time_base) != 0) return 0;
  return static_cast<int>(std::min<int64_t>(st.start_time, kMaxFrameCount));
}

int TVideoInput::EstimatedLength() const {
  if (FStream < 0) return 0;
  const AVStream& st = *FFormat->streams[FStream];
  const AVRational rate = FrameRate(st);
  // Uses the header's frame count first, then the stream duration, then the container duration in
  // AV_TIME_BASE units. The result is clamped to 0..kMaxFrameCount.
  int64_t frames = st.nb_frames;
  if (frames <= 0) frames = FramesIn(st.duration, st.time_base, rate);
  if (frames <= 0) frames = FramesIn(FFormat->duration, AVRational{1, AV_TIME_BASE}, rate);
  return static_cast<int>(std::clamp<int64_t>(frames, 0, kMaxFrameCount));
}

int TVideoInput::HeaderFrameCount() const {
  if (FStream < 0) return 0;
  return static_cast<int>(std::clamp<int64_t>(FFormat->streams[FStream]->nb_frames, 0, kMaxFrameCount));
}

AVRational TVideoInput::AverageFrameRate() const {
  return FStream < 0 ? AVRational{0, 1} : FrameRate(*FFormat->streams[FStream]);
}

bool TVideoInput::SendNextPacket() {
  for (;;) {
    // After the flush, FFlushed makes the next EAGAIN from the decoder mean the end.
    if (av_read_frame(FFormat.get(), FPacket.get()) < 0) {
      // The end of the file, or a read error: either way the stream is
      // over; flushing brings out the frames the decoder still holds.
      avcodec_send_packet(FDecoder.get(), nullptr);
      FFlushed = true;
      return true;
    }
    if (FPacket->stream_index != FStream) {
      av_packet_unref(FPacket.get());
      continue;
    }
    const int sent = avcodec_send_packet(FDecoder.get(), FPacket.get());
    av_packet_unref(FPacket.get());
    // EAGAIN counts as sent. Any other refusal returns false, which DecodeNext reports as Error
    // for that call; the next call reads on.
    return sent >= 0 || sent == AVERROR(EAGAIN);
  }
}

TDecodeResult TVideoInput::DecodeNext() {
  // Cleared first, so FrameSeconds and ConvertFrame refuse a stale frame after End or Error.
  FFrameReady = false;
  if (!FDecoder || FEnded) return TDecodeResult::End;
  for (;;) {
    const int got = avcodec_receive_frame(FDecoder.get(), FFrame.get());
    if (got == 0) {
      FErrorsInRow = 0;
      FFrameReady = true;
      return TDecodeResult::Frame;
    }
    if (got == AVERROR_EOF || (got == AVERROR(EAGAIN) && FFlushed)) {
      FEnded = true;
      return TDecodeResult::End;
    }
    if (got != AVERROR(EAGAIN)) {
      // The count resets on a frame or on an EAGAIN that feeds a packet, so the 65th error in a
      // row ends the stream.
      if (++FErrorsInRow > kMaxErrorsInRow) FEnded = true;
      return FEnded ? TDecodeResult::End : TDecodeResult::Error;
    }
    FErrorsInRow = 0;
    if (!SendNextPacket()) return TDecodeResult::Error;
  }
}

double TVideoInput::FrameSeconds() const {
  if (!FFrameReady || FStream < 0) return -1;
  const int64_t ts = FFrame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) return -1;
  const AVStream& st = *FFormat->streams[FStream];
  const int64_t start = st.start_time == AV_NOPTS_VALUE ? 0 : st.start_time;
  // Seconds count from the stream's start. For example, ts 3600 with start 0 at 1/90000 gives
  // 0.04; a timestamp before the start gives 0.
  const double seconds = double(ts - start) * av_q2d(st.time_base);
  return seconds < 0 ? 0 : seconds;
}

bool TVideoInput::ConvertFrame(Bitmap24& image) {
  if (!FFrameReady || image.Empty()) return false;
  const AVFrame& f = *FFrame;
  if (f.width <= 0 || f.height <= 0 || f.format < 0) return false;
  // The cached context is reused when the sizes and formats match, otherwise it is replaced. The
  // release hands ownership to the call, and the result takes it back. The frame is scaled to the
  // image's size.
  FScaler.reset(sws_getCachedContext(FScaler.release(), f.width, f.height,
                                     static_cast<AVPixelFormat>(f.format), image.Width(), image.Height(),
                                     AV_PIX_FMT_BGR24, kScaleFlags, nullptr, nullptr, nullptr));
  if (!FScaler) return false;
  // Set for every frame, since the range and matrix may change between frames.
  SetColourDetails(FScaler.get(), f);
  uint8_t* dst[4] = {image.Bits(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(image.Stride()), 0, 0, 0};
  // Success only when the scaler wrote every row of the image.
  return sws_scale(FScaler.get(), f.data, f.linesize, 0, f.height, dst, dstStride) == image.Height();
}
