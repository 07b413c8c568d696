// The less travelled roads of the video job: a file read from memory, a
// stream whose frame size changes half-way, and a disk that fills up
// while the output is written, with either kind of temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "FFmpegPtr.h"
#include "OrvaloCore.h"
#include "SafeFile.h"
#include "TestSupport.h"
#include "VideoInput.h"
#include "test_video_fixtures.h"

namespace fs = std::filesystem;

namespace {

struct TFolder {
  std::string dir = MakeTempDir();
  ~TFolder() { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Every frame of the first video stream of an opened input, converted
// into pictures of the stream's size; the input's stream count first.
std::vector<Bitmap24> AllFrames(TVideoInput& input) {
  std::vector<Bitmap24> frames;
  for (int n = 0; n < input.StreamCount(); ++n) {
    TBitmapInfoHeader format{};
    if (!input.IsVideo(n) || !input.ReadFormat(n, format)) continue;
    for (TDecodeResult r; (r = input.DecodeNext()) != TDecodeResult::End;) {
      if (r != TDecodeResult::Frame) continue;
      frames.emplace_back(format.biWidth, format.biHeight);
      if (!input.ConvertFrame(frames.back())) frames.pop_back();
    }
    break;
  }
  return frames;
}

TEST(VideoReader, AFileInMemoryReadsAsTheSameFileOnDisk) {
  TFolder f;
  const TTestStream video{
      .codec = "mpeg4", .pixelFormat = AV_PIX_FMT_YUV420P, .width = 48, .height = 32, .frames = 5};
  WriteTestVideo(f.dir + "in.mkv", {TTestStream{.audio = true, .frames = 5}, video});
  const std::string bytes = FileBytes(f.dir + "in.mkv");
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  TVideoInput disk, memory;
  ASSERT_TRUE(disk.Open(f.dir + "in.mkv"));
  ASSERT_TRUE(memory.OpenMemory(data, bytes.size()));
  EXPECT_EQ(memory.StreamCount(), 2);
  EXPECT_FALSE(memory.IsVideo(0));
  const std::vector<Bitmap24> expected = AllFrames(disk), got = AllFrames(memory);
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(FirstDifference(got[i], expected[i]), "") << i;

  // Nothing, a cut file and noise: no stream, fewer frames, or no file.
  TVideoInput empty, cut, noise;
  EXPECT_FALSE(empty.OpenMemory(data, 0));
  EXPECT_LT(cut.OpenMemory(data, bytes.size() / 2) ? AllFrames(cut).size() : 0u, 5u);
  const std::string junk(4096, '\x5a');
  EXPECT_FALSE(noise.OpenMemory(reinterpret_cast<const uint8_t*>(junk.data()), junk.size()));
}

// Writes one AVI video stream of PNG pictures (each picture carries its
// own size): `first` frames of source `a`, then the frames of source `b`.
void WriteTwoSizes(const std::string& path, const TTestStream& a, const TTestStream& b) {
  AVFormatContext* raw = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&raw, nullptr, "avi", path.c_str()), 0);
  TOutputFormatPtr out(raw);
  AVStream* st = avformat_new_stream(out.get(), nullptr);
  const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
  ASSERT_TRUE(st && png);
  st->time_base = AVRational{1, 25};
  ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  bool headerWritten = false;
  int64_t pts = 0;
  for (const TTestStream* s : {&a, &b}) {
    TCodecContextPtr enc(avcodec_alloc_context3(png));
    enc->width = s->width, enc->height = s->height, enc->pix_fmt = AV_PIX_FMT_RGB24;
    enc->time_base = AVRational{1, 25};
    ASSERT_GE(avcodec_open2(enc.get(), png, nullptr), 0);
    if (!headerWritten) {
      ASSERT_GE(avcodec_parameters_from_context(st->codecpar, enc.get()), 0);
      ASSERT_GE(avformat_write_header(out.get(), nullptr), 0);
      headerWritten = true;
    }
    TFramePtr frame(av_frame_alloc());
    TPacketPtr packet(av_packet_alloc());
    frame->width = s->width, frame->height = s->height, frame->format = AV_PIX_FMT_RGB24;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    for (int i = 0; i < s->frames; ++i) {
      const Bitmap24 picture = SourceFrame(*s, i);
      for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
          for (int c = 0; c < 3; ++c)
            frame->data[0][y * frame->linesize[0] + 3 * x + c] = picture.ScanLine(y)[3 * x + 2 - c];
      frame->pts = pts++;
      ASSERT_GE(avcodec_send_frame(enc.get(), frame.get()), 0);
      while (avcodec_receive_packet(enc.get(), packet.get()) == 0) {
        packet->stream_index = 0;
        av_packet_rescale_ts(packet.get(), enc->time_base, st->time_base);
        ASSERT_GE(av_interleaved_write_frame(out.get(), packet.get()), 0);
      }
    }
  }
  ASSERT_GE(av_write_trailer(out.get()), 0);
}

// `picture` scaled to `width` x `height` as the reader scales a frame.
Bitmap24 Scaled(const Bitmap24& picture, int width, int height) {
  TSwsContextPtr sws(sws_getContext(picture.Width(), picture.Height(), AV_PIX_FMT_BGR24, width, height,
                                    AV_PIX_FMT_BGR24, kScaleFlags, nullptr, nullptr, nullptr));
  Bitmap24 out(width, height);
  const uint8_t* src[4] = {picture.Bits()};
  const int srcStride[4] = {int(picture.Stride())};
  uint8_t* dst[4] = {out.Bits()};
  const int dstStride[4] = {int(out.Stride())};
  sws_scale(sws.get(), src, srcStride, 0, picture.Height(), dst, dstStride);
  return out;
}

// The output keeps the stream's first size: frames of another size are
// scaled to it, the job goes on and completes without a message.
TEST(VideoJob, FramesOfAnotherSizeAreScaledToTheFirstSize) {
  TFolder f;
  const TTestStream a{.width = 64, .height = 48, .frames = 3, .seed = 3};
  const TTestStream b{.width = 96, .height = 80, .frames = 3, .seed = 4};
  WriteTwoSizes(f.dir + "in.avi", a, b);
  TRecordingHost host;
  TTestCore core(host);
  core.FPumpBudget = std::chrono::microseconds(0);
  host.SetVideoJob(f.dir + "in.avi", f.dir + "out.avi");
  core.BitBtn2Click();
  EXPECT_TRUE(host.Messages.empty());
  EXPECT_EQ(core.Outcome().End, TJobEnd::Completed);
  const TReadBack out = ReadBackVideo(f.dir + "out.avi");
  EXPECT_EQ(out.width, 64);
  EXPECT_EQ(out.height, 48);
  ASSERT_EQ(out.frames.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FirstDifference(out.frames[i], ByTiles(SourceFrame(a, i), 0)), "") << "frame " << i;
    const Bitmap24 expected = ByTiles(Scaled(SourceFrame(b, i), 64, 48), 0);
    EXPECT_EQ(FirstDifference(out.frames[3 + i], expected), "") << "frame " << 3 + i;
  }
}

// A disk that fills up half-way through the output, with an unnamed and
// with a named temporary file: one clear message, a failed job, the old
// file kept and nothing else left in the folder.
TEST(VideoJob, AFullDiskLeavesTheOldFileAndNothingElse) {
  for (const bool named : {false, true}) {
    TFolder f;
    WriteTestVideo(f.dir + "in.avi", {TTestStream{.width = 64, .height = 48, .frames = 12}});
    WriteBytes(f.dir + "out.avi", "old contents");
    const int status = RunInChild(
        [&] {
          TSafeFile::ForceNamedTemporaries(named);
          TRecordingHost host;
          TTestCore core(host);
          host.SetVideoJob(f.dir + "in.avi", f.dir + "out.avi");
          core.BitBtn2Click();
          if (host.Messages.size() != 1) return 1;
          if (host.Messages[0].rfind("Cannot write " + f.dir + "out.avi: ", 0) != 0) return 2;
          return core.Outcome().End == TJobEnd::Failed ? 0 : 3;
        },
        0, 20000);
    EXPECT_EQ(status, 0) << "named " << named << ": 1 not one message, 2 another message, 3 another outcome";
    EXPECT_EQ(FileBytes(f.dir + "out.avi"), "old contents");
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"in.avi", "out.avi"})) << named;
  }
}

// A named pipe as the video input: the job waits for its writer with the
// window's events handled, so the Abort click ends the wait; fed later,
// the pipe is read as the job's stream.
TEST(VideoJob, ANamedPipeInputIsWaitedForWithTheEventsHandled) {
  TFolder f;
  WriteTestVideo(f.dir + "in.mkv", {TTestStream{.width = 16, .height = 16, .frames = 3}});
  ASSERT_EQ(mkfifo((f.dir + "pipe").c_str(), 0600), 0);
  TRecordingHost host;
  TTestCore core(host);
  core.FPumpBudget = std::chrono::microseconds(0);
  host.SetVideoJob(f.dir + "pipe", f.dir + "out.avi");
  host.Settings.TrackBar2 = 5;
  // Whatever happens, a writer comes after a while and lets a job that
  // blocks in the open go on (the test then fails instead of hanging).
  std::atomic<bool> done{false};
  std::thread rescue([&] {
    for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done) return;
    const int fd = open((f.dir + "pipe").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  int pumps = 0;
  host.OnPump = [&] {
    if (++pumps == 3) core.BitBtn2Click();
  };
  const auto start = std::chrono::steady_clock::now();
  core.BitBtn2Click();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  done = true;
  rescue.join();
  EXPECT_EQ(core.Outcome().End, TJobEnd::Aborted);
  EXPECT_GE(pumps, 3);
  EXPECT_FALSE(fs::exists(f.dir + "out.avi"));

  // Fed by a writer that comes after the job started.
  host.OnPump = nullptr;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string bytes = FileBytes(f.dir + "in.mkv");
    std::FILE* out = std::fopen((f.dir + "pipe").c_str(), "wb");
    if (out == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  });
  core.BitBtn2Click();
  writer.join();
  EXPECT_EQ(core.Outcome().End, TJobEnd::Completed) << core.Outcome().Message;
  EXPECT_EQ(ReadBackVideo(f.dir + "out.avi").frames.size(), 3u);
}

}  // namespace
