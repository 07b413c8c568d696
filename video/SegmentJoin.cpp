// Joining segments by copying their packets into one AVI file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

#include "FFmpegPtr.h"
#include "FdWriter.h"
#include "SafeFile.h"
#include "SegmentTools.h"
#include "VideoSettings.h"

namespace {

struct TCodecParametersDeleter {
  void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};
using TCodecParametersPtr = std::unique_ptr<AVCodecParameters, TCodecParametersDeleter>;

// What the checks and the join need of one segment file. The file itself
// is closed after it was read: a join of thousands of segments holds one
// of them open at a time.
struct TSegment {
  std::string Path;
  TSegmentTag Tag;
  TCodecParametersPtr Par;
  AVRational TimeBase{0, 1};
  AVRational Rate{0, 1};
  int Frames = 0;
  bool StartsWithKey = false;
};

std::string RateText(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

AVRational StreamRate(const AVStream& st) {
  return st.avg_frame_rate.num > 0 ? st.avg_frame_rate : av_inv_q(st.time_base);
}

// Why `path` cannot be opened, with the system's reason.
std::string OpenFailure(const std::string& path, int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(error, text, sizeof text);
  return "Cannot open segment " + path + ": " + text;
}

// Opens `path`, reads its tag and stream, counts its packets and looks at
// the first; closes it again.
std::string OpenSegment(const std::string& path, TSegment& s) {
  s.Path = path;
  AVFormatContext* raw = nullptr;
  const int opened = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
  if (opened < 0) return OpenFailure(path, opened);
  const TInputFormatPtr format(raw);
  if (avformat_find_stream_info(raw, nullptr) < 0) return "Cannot read segment " + path;
  if (raw->nb_streams != 1 || raw->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    return path + " is not a segment: a segment holds one video stream and nothing else";
  const AVDictionaryEntry* comment = av_dict_get(raw->metadata, "comment", nullptr, 0);
  if (comment == nullptr || !ParseSegmentComment(comment->value, s.Tag))
    return path + " is not a segment: it has no frame range (segments are made with a frame range)";
  const AVStream& st = *raw->streams[0];
  s.Par.reset(avcodec_parameters_alloc());
  TPacketPtr packet(av_packet_alloc());
  if (!s.Par || avcodec_parameters_copy(s.Par.get(), st.codecpar) < 0 || !packet)
    return "Cannot read segment " + path;
  s.TimeBase = st.time_base;
  s.Rate = StreamRate(st);
  while (av_read_frame(raw, packet.get()) >= 0) {
    if (s.Frames++ == 0) s.StartsWithKey = packet->flags & AV_PKT_FLAG_KEY;
    av_packet_unref(packet.get());
  }
  return "";
}

// Why `b` does not fit after `a` (sorted by range), or "".
std::string Misfit(const TSegment& a, const TSegment& b) {
  const AVCodecParameters &pa = *a.Par, &pb = *b.Par;
  const std::string both = a.Path + " and " + b.Path;
  if (pa.width != pb.width || pa.height != pb.height)
    return both + " differ in frame size: " + std::to_string(pa.width) + "x" + std::to_string(pa.height) +
           " and " + std::to_string(pb.width) + "x" + std::to_string(pb.height);
  if (pa.codec_id != pb.codec_id || pa.codec_tag != pb.codec_tag)
    return both + " differ in compressor: " + avcodec_get_name(pa.codec_id) + " and " +
           avcodec_get_name(pb.codec_id);
  if (av_cmp_q(a.Rate, b.Rate) != 0)
    return both + " differ in frame rate: " + RateText(a.Rate) + " and " + RateText(b.Rate) +
           " frames per second";
  if (a.Tag.Settings != b.Tag.Settings)
    return both + " were made with different settings: " + a.Tag.Settings + " and " + b.Tag.Settings;
  if (pa.extradata_size != pb.extradata_size ||
      !std::equal(pa.extradata, pa.extradata + pa.extradata_size, pb.extradata))
    return both + " differ in the compressor's stream header";
  // In 64 bits: a range may end at the largest frame number.
  const long long afterA = static_cast<long long>(a.Tag.Last) + 1;
  const std::string range = std::to_string(afterA) + "-" + std::to_string(b.Tag.First - 1LL);
  if (b.Tag.First > afterA) return "Frames " + range + " are missing between " + both;
  if (b.Tag.First <= a.Tag.Last) return both + " overlap: both hold frame " + std::to_string(b.Tag.First);
  return "";
}

// Why `s` is not whole, or "".
std::string Incomplete(const TSegment& s) {
  const long long expected = static_cast<long long>(s.Tag.Last) - s.Tag.First + 1;
  if (s.Frames != expected)
    return s.Path + " holds " + std::to_string(s.Frames) + " frames, but its range " +
           std::to_string(s.Tag.First) + "-" + std::to_string(s.Tag.Last) + " has " +
           std::to_string(expected) + ": it is incomplete";
  if (!s.StartsWithKey) return s.Path + " does not start with a key frame";
  return "";
}

// The joined file's muxer on `fd`, its one stream made like the first
// segment's. Null when the muxer cannot be set up.
TOutputFormatPtr MakeMuxer(const std::vector<TSegment>& segs, int* fd, TAvioPtr& io) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "avi", nullptr) < 0) return nullptr;
  TOutputFormatPtr out(raw);
  io = MakeFdWriter(fd);
  if (!io) return nullptr;
  out->pb = io.get();
  out->flags |= AVFMT_FLAG_CUSTOM_IO;
  const TSegment& first = segs.front();
  AVStream* st = avformat_new_stream(out.get(), nullptr);
  if (st == nullptr || avcodec_parameters_copy(st->codecpar, first.Par.get()) < 0) return nullptr;
  st->time_base = first.TimeBase;
  st->avg_frame_rate = first.Rate;
  const TSegmentTag tag{segs.front().Tag.First, segs.back().Tag.Last, segs.front().Tag.Settings};
  av_dict_set(&out->metadata, "comment", SegmentComment(tag).c_str(), 0);
  return out;
}

// Copies every packet of every segment, frame after frame.
bool CopyPackets(const std::vector<TSegment>& segs, AVFormatContext& out) {
  TPacketPtr packet(av_packet_alloc());
  if (!packet) return false;
  const AVRational base = segs.front().TimeBase;
  const AVRational outBase = out.streams[0]->time_base;
  int64_t frame = 0;
  for (const TSegment& s : segs) {
    // Opened again, one segment at a time.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, s.Path.c_str(), nullptr, nullptr) < 0) return false;
    const TInputFormatPtr format(raw);
    while (av_read_frame(raw, packet.get()) >= 0) {
      packet->stream_index = 0;
      packet->pts = packet->dts = av_rescale_q(frame++, base, outBase);
      packet->duration = av_rescale_q(1, base, outBase);
      packet->pos = -1;
      // The muxer does not take the packet: its data is released here.
      const bool written = av_write_frame(&out, packet.get()) >= 0;
      av_packet_unref(packet.get());
      if (!written) return false;
    }
  }
  return true;
}

std::string WriteJoined(const std::string& output, std::vector<TSegment>& segs) {
  std::unique_ptr<TSafeFile> file;
  try {
    file = std::make_unique<TSafeFile>(output);
  } catch (const std::exception& e) {
    return e.what();
  }
  int fd = file->Fd();
  TAvioPtr io;
  TOutputFormatPtr out = MakeMuxer(segs, &fd, io);
  if (!out || avformat_write_header(out.get(), nullptr) < 0)
    return "Cannot write " + output + ": the AVI muxer refused";
  const bool copied = CopyPackets(segs, *out);
  const bool finished = av_write_trailer(out.get()) >= 0;
  avio_flush(io.get());
  if (!copied || !finished || io->error < 0)
    return "Cannot write " + output + ": the file could not be written";
  out.reset();
  io.reset();
  try {
    file->Commit();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

std::string JoinSegments(const std::string& output, const std::vector<std::string>& segments) {
  // The failures are reported here, by file; the libraries' own log would
  // only repeat them at length.
  av_log_set_level(AV_LOG_QUIET);
  if (segments.empty()) return "No segments to join";
  std::vector<TSegment> segs(segments.size());
  std::error_code ec;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (std::filesystem::equivalent(output, segments[i], ec))
      return "The output " + output + " is one of the segments";
    const std::string failure = OpenSegment(segments[i], segs[i]);
    if (!failure.empty()) return failure;
  }
  std::sort(segs.begin(), segs.end(),
            [](const TSegment& a, const TSegment& b) { return a.Tag.First < b.Tag.First; });
  for (std::size_t i = 0; i < segs.size(); ++i) {
    std::string failure = Incomplete(segs[i]);
    if (failure.empty() && i > 0) failure = Misfit(segs[i - 1], segs[i]);
    if (!failure.empty()) return failure;
  }
  return WriteJoined(output, segs);
}
