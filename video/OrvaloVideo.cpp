// The video job: stream walk, video pass, frame loop and its progress.
#include "OrvaloVideo.h"

#include <new>
#include <string>

#include "FrameReader.h"
#include "FrameWriter.h"
#include "PictureFiles.h"
#include "VideoReader.h"
#include "VideoWriter.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Stream numbers tried by the walk (0 .. kStreamBound - 1).
constexpr int kStreamBound = 999;

}  // namespace

TOrvaloVideo::TOrvaloVideo(IVideoHost& host) : TOrvaloJobs(host), FHost(host) {
  // The job reports its own failures through the host; the libraries'
  // diagnostics on stderr would only repeat them, or be noise.
  av_log_set_level(AV_LOG_QUIET);
}

TOrvaloVideo::~TOrvaloVideo() = default;

void TOrvaloVideo::RunVideoJob(const std::string& inputName) {
  FVideoSaved = false;
  FDecodeErrorShown = false;
  FVideoSettings = FHost.VideoSettings();
  TVideoInput input;
  if (!input.Open(inputName)) {
    FailJob("Unable to open file");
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
  if (FDstBitmap) FHost.ShowFinalPreview();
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
  FHost.SetProgressMax(end);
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
  bool finished = FrameLoop(end);
  // The input is the job thread's again, and the output once the last
  // frame's write has ended.
  FReader.reset();
  if (!FinishPendingWrite()) finished = false;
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
        FHost.SetProgressMax(end);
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
      FHost.SetProgressMax(end);
    }
    // A decoded frame takes its number even when it cannot be converted,
    // so the key frames and the later numbers stay where they belong.
    FrameStep(frame, end);
    FReader->Done();
    ++FCurFrame;
  }
}

bool TOrvaloVideo::FrameStep(const TReadFrame& frame, int end) {
  const double frameStart = FHost.Now();
  const std::string counter = std::to_string(FCurFrame + 1);
  FHost.SetStatusPanel(3, counter + "/" + std::to_string(end));
  FHost.SetTrayHint("Orvalo\nCalculating...\nFrame " + counter + " of " + std::to_string(end));
  if (!EnsureFrameBitmaps()) return false;
  if (!frame.converted) {
    DecodeError();
    return false;
  }
  FDstBitmap->Draw(frame.image);
  FSrcBitmap->Draw(frame.image);
  FHost.PaintBox1Paint();
  ProcessImage(FSrcBitmap.get());
  FHost.PaintBox1Paint();
  // FDstBitmap has the frame's size, so it is the processed frame image.
  OutputVideoFrame(*FDstBitmap);
  ReportFrame(end, frameStart);
  FHost.ProcessMessages();
  return true;
}

void TOrvaloVideo::ReportFrame(int end, double frameStart) {
  const double frameEnd = FHost.Now();
  FElapsed = frameEnd - FStartTime;
  const double estimate = FElapsed * double(end - FCurFrame - 1) / double(FCurFrame + 1);
  const std::string left = FHost.TimeToStr(estimate);
  FHost.ShowBalloon("Orvalo",
                    "Frame #" + std::to_string(FCurFrame + 1) + " of" + std::to_string(end) +
                        " Completed.\nTime Left:" + left,
                    2);
  FHost.SetLabel1("Left: " + left);
  FHost.SetStatusPanel(1, "Left: " + left);
  FHost.SetStatusPanel(2, "Last:" + FHost.TimeToStr(frameEnd - frameStart));
  FHost.SetProgressPosition(FCurFrame);
  FHost.FrameProgress(FCurFrame + 1 - FFirstFrame, end - FFirstFrame, estimate * 86400.0);
}

void TOrvaloVideo::CompleteVideo() {
  CompleteJob();
  FHost.SetTrayAnimate(false);
  FHost.SetTrayHint("Orvalo");
  FHost.ShowBalloon("Orvalo", "Complete.\nFile save as:\n" + FHost.JobSettings().Edit2, 5);
}

void TOrvaloVideo::DecodeError() {
  if (FDecodeErrorShown) return;
  FDecodeErrorShown = true;
  FHost.ShowMessage("Error in decode frame!");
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
