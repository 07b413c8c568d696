// The video job: stream walk, video pass, frame loop and its progress.
#include "OrvaloVideo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "FrameReader.h"
#include "FrameWriter.h"
#include "PictureFiles.h"
#include "VideoInput.h"
#include "VideoOutput.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Stream numbers tried by the walk (0 .. kStreamBound - 1).
constexpr int kStreamBound = 999;
// How often a named pipe without data is looked at while the events go on.
constexpr int kPipePollMs = 50;

}  // namespace

TOrvaloVideo::TOrvaloVideo(IVideoHost& host) : TOrvaloJobs(host), FVideoHost(host) {
  // The job reports its own failures through the host; the libraries'
  // diagnostics on stderr would only repeat them, or be noise.
  av_log_set_level(AV_LOG_QUIET);
}

TOrvaloVideo::~TOrvaloVideo() = default;

TOrvaloVideo::TPipe::~TPipe() {
  if (Fd >= 0) ::close(Fd);
}

bool TOrvaloVideo::WaitForWriter(const std::string& name, TPipe& pipe) {
  // Opening a named pipe for reading waits for its writer; opened without
  // waiting, the pipe is polled while the front end's events (the Abort
  // click among them) go on being handled.
  pipe.Fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (pipe.Fd < 0) {
    FailJob("Unable to open file", name + ": " + std::strerror(errno));
    return false;
  }
  FVideoHost.SetL1("Waiting for data from " + name);
  for (;;) {
    pollfd ready{pipe.Fd, POLLIN, 0};
    const int got = ::poll(&ready, 1, kPipePollMs);
    if (got > 0 || (got < 0 && errno != EINTR)) break;  // data, or the writer came and went
    FVideoHost.ProcessMessages();
    if (FCancel) return false;
  }
  // Read from here on as a plain stream.
  const int flags = ::fcntl(pipe.Fd, F_GETFL);
  if (flags >= 0) ::fcntl(pipe.Fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

void TOrvaloVideo::RunVideoJob(const std::string& inputName) {
  FVideoSaved = false;
  FDecodeErrorShown = false;
  FVideoSettings = FVideoHost.VideoSettings();
  struct stat info {};
  const bool found = ::stat(inputName.c_str(), &info) == 0;
  const bool stream = found && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode) && !S_ISDIR(info.st_mode);
  // The sound is read through a demuxer of its own, from the start of the
  // input: a pipe gives its data once, to the picture.
  if (stream && FVideoSettings.Audio != TAudioMode::None) {
    FailJob("The sound cannot be carried from " + inputName +
            ": it is read apart from the picture, and a pipe can be read only once");
    return;
  }
  // Declared before the input, so the descriptor outlives it.
  TPipe pipe;
  TVideoInput input;
  if (found && S_ISFIFO(info.st_mode)) {
    if (!WaitForWriter(inputName, pipe)) return;
    if (!input.OpenDescriptor(pipe.Fd)) {
      FailJob("Unable to open file", inputName + ": " + input.OpenFailure());
      return;
    }
  } else if (!input.Open(inputName)) {
    FailJob("Unable to open file", inputName + ": " + input.OpenFailure());
    return;
  }
  if (input.IsStillPicture()) {
    FailJob("Unable to open file", inputName +
                                       " is a picture in a format that Orvalo does not read; pictures are "
                                       "BMP or JPEG files (.bmp, .jpg, .jpeg)");
    return;
  }
  try {
    ProcessVideo(input);
  } catch (...) {
    // The job control shows the error; an unfinished output is dropped.
    FReader.reset();
    FWriter.reset();  // waits for the write in flight
    FOutput.reset();
    throw;
  }
}

void TOrvaloVideo::ProcessVideo(TVideoInput& input) {
  int n = 0;
  for (; n < kStreamBound && !FCancel; ++n) {
    if (n >= input.StreamCount()) break;
    if (!input.IsVideo(n)) continue;
    if (!VideoPass(input, n)) break;
  }
  if (n == 0) {
    FailJob("Unable to open");
    return;
  }
  CloseVideoOutput();
  FWriter.reset();
  if (FDstBitmap) FVideoHost.ShowFinalPreview();
  FDstBitmap.reset();
  FSrcBitmap.reset();
}

bool TOrvaloVideo::VideoPass(TVideoInput& input, int n) {
  if (!input.ReadFormat(n, FStreamFormat)) {
    FailJob("Error Reading Stream!");
    return false;
  }
  FOutFormat = MakeOutFormat(FStreamFormat);
  FFirstFrame = FCurFrame = input.FirstFrame();
  int end = FCurFrame + input.EstimatedLength();
  StartSegment(input, end);
  FTimed =
      FVideoSettings.SourceRate && !FVideoSettings.IsSegment() && FSourceRateNum > 0 && FSourceRateDen > 0;
  FOutPosition = FRepeated = FDropped = 0;
  FFirstSeconds = -1;
  FVideoHost.SetProgressMax(end);
  if (!FramesCanBeProcessed(input)) {
    FCancel = true;
    return true;
  }
  PrepareVideoOutput();
  if (!FOutput) {
    // Nothing can be written: the job ends here.
    FCancel = true;
    return true;
  }
  // Frames are decoded and converted ahead, on a thread of their own,
  // while the engine transforms the current one.
  try {
    FReader = std::make_unique<TFrameReader>(input, FOutFormat.biWidth, FOutFormat.biHeight, FCurFrame,
                                             FFirstFrame);
  } catch (const std::bad_alloc&) {
    MemoryError();
    return true;
  }
  FReader->Start();
  // The eye is computed on a thread of its own while the first frames are
  // decoded.
  PrepareEye(FOutFormat.biWidth, FOutFormat.biHeight);
  bool finished = FrameLoop(end);
  // The input is the job thread's again, and the output once the last
  // frame's write has ended.
  FReader.reset();
  if (!FinishPendingWrite()) finished = false;
  if (finished) ReportPlacing();
  if (finished) {
    if (!SegmentReached(end)) return true;
    // The file is finished before completion is announced, so a file that
    // cannot be finished is never reported as saved.
    CloseVideoOutput();
    if (FVideoSaved) CompleteVideo();
    FCancel = true;
  }
  return true;
}

bool TOrvaloVideo::FrameLoop(int& end) {
  for (;;) {
    if (FCancel) return false;
    if (PastSegment()) return true;
    const TReadFrame& frame = FReader->Next();
    const TDecodeResult result = frame.result;
    if (result == TDecodeResult::End) {
      // The real end of the stream, whatever the header claimed.
      if (end != FCurFrame) {
        end = FCurFrame;
        FVideoHost.SetProgressMax(end);
      }
      return true;
    }
    if (result == TDecodeResult::Error) {
      FReader->Done();
      DecodeError();
      continue;
    }
    if (FCancel) return false;
    if (FCurFrame < FFirstFrame) {
      FReader->Done();
      ++FCurFrame;  // before the segment: decoded, not processed
      continue;
    }
    if (FCurFrame >= end) {
      // More frames than the header said: the total follows the truth.
      end = FCurFrame + 1;
      FVideoHost.SetProgressMax(end);
    }
    // A decoded frame takes its number even when it cannot be converted,
    // so the key frames and the later numbers stay where they belong.
    FrameStep(frame, end);
    FReader->Done();
    ++FCurFrame;
  }
}

bool TOrvaloVideo::FrameStep(const TReadFrame& frame, int end) {
  const double frameStart = FVideoHost.Now();
  const std::string counter = std::to_string(FCurFrame + 1);
  FVideoHost.SetStatusPanel(3, counter + "/" + std::to_string(end));
  FVideoHost.SetTrayHint("Orvalo\nCalculating...\nFrame " + counter + " of " + std::to_string(end));
  if (!EnsureFrameBitmaps()) return false;
  if (!frame.converted) {
    DecodeError();
    return false;
  }
  if (FFirstSeconds < 0) FFirstSeconds = frame.seconds;
  long long slot = 0;
  if (FTimed) {
    slot = TimedSlot(frame.seconds);
    if (slot < FOutPosition) {
      ++FDropped;  // its place is taken: frames come faster than the rate
      return true;
    }
    if (FOutPosition > 0) RepeatUntil(slot);
  }
  FDstBitmap->Draw(frame.image);
  FSrcBitmap->Draw(frame.image);
  FVideoHost.PaintBox1Paint();
  ProcessImage(FSrcBitmap.get());
  FVideoHost.PaintBox1Paint();
  // FDstBitmap has the frame's size, so it is the processed frame image.
  if (FTimed)
    OutputTimedFrame(*FDstBitmap, slot);
  else
    OutputVideoFrame(*FDstBitmap);
  ReportFrame(end, frameStart);
  FVideoHost.ProcessMessages();
  return true;
}

void TOrvaloVideo::ReportFrame(int end, double frameStart) {
  const double frameEnd = FVideoHost.Now();
  FElapsed = frameEnd - FStartTime;
  const double estimate = FElapsed * double(end - FCurFrame - 1) / double(FCurFrame + 1);
  const std::string left = FVideoHost.TimeToStr(estimate);
  FVideoHost.ShowBalloon("Orvalo",
                         "Frame #" + std::to_string(FCurFrame + 1) + " of" + std::to_string(end) +
                             " Completed.\nTime Left:" + left,
                         2);
  FVideoHost.SetLabel1("Left: " + left);
  FVideoHost.SetStatusPanel(1, "Left: " + left);
  FVideoHost.SetStatusPanel(2, "Last:" + FVideoHost.TimeToStr(frameEnd - frameStart));
  FVideoHost.SetProgressPosition(FCurFrame);
  FVideoHost.FrameProgress(FCurFrame + 1 - FFirstFrame, end - FFirstFrame, estimate * 86400.0);
}

void TOrvaloVideo::CompleteVideo() {
  CompleteJob();
  FVideoHost.SetTrayAnimate(false);
  FVideoHost.SetTrayHint("Orvalo");
  FVideoHost.ShowBalloon("Orvalo", "Complete.\nFile save as:\n" + FVideoHost.JobSettings().Edit2, 5);
}

void TOrvaloVideo::DecodeError() {
  if (FDecodeErrorShown) return;
  FDecodeErrorShown = true;
  FVideoHost.ShowMessage("Error in decode frame!");
}

bool TOrvaloVideo::EnsureFrameBitmaps() {
  const int w = FOutFormat.biWidth, h = FOutFormat.biHeight;
  try {
    if (!FDstBitmap) FDstBitmap = std::make_unique<Bitmap24>(w, h);
    if (!FSrcBitmap) FSrcBitmap = std::make_unique<Bitmap24>(w, h);
  } catch (const std::bad_alloc&) {
    MemoryError();
    return false;
  }
  return true;
}
