// The video job's writer steps: preparing, writing and closing the output.
#include <cmath>
#include <cstdio>
#include <new>

#include "FrameWriter.h"
#include "OrvaloVideo.h"
#include "VideoCodecs.h"
#include "VideoOutput.h"

void TOrvaloVideo::PrepareVideoOutput() {
  FOutFileName = FVideoHost.JobSettings().Edit2;
  CreateVideoOutput(FOutFileName, FOutFormat);
}

bool TOrvaloVideo::CreateVideoOutput(const std::string& fileName, const TBitmapInfoHeader& format) {
  auto output = std::make_unique<TVideoOutput>();
  if (!output->Create(fileName, format)) {
    // A target refused as such (a device, a read-only file) says why; any
    // other failure keeps the window's text, with the cause beside it.
    if (!output->Refusal().empty())
      FailJob(output->Refusal());
    else
      FailJob("Error in AVIFileCreate!", output->CreateFailure());
    return false;
  }
  TCompressOptions options;
  if (!FVideoHost.ChooseCompressor(options, AviCompressors(), format.biWidth, format.biHeight)) {
    FVideoHost.ShowMessage("Error in AVISaveOptions");
    options = TCompressOptions{};
  }
  FCompressOptions = options;
  if (!PrepareOutputSound(*output)) return false;
  if (!output->MakeCompressedStream(options)) {
    FailJob("Error in AVIMakeCompressedStream");
    return false;
  }
  if (!output->SetFormat(format)) {
    FailJob("Error in AVIStreamSetFormat!");
    return false;
  }
  FOutput = std::move(output);
  return true;
}

void TOrvaloVideo::OutputVideoFrame(const Bitmap24& frame) {
  if (FCancel) {
    CloseVideoOutput();
    FVideoHost.SetTrayAnimate(false);
    FVideoHost.SetTrayHint("Orvalo");
    return;
  }
  WriteVideoFrame(frame);
}

void TOrvaloVideo::WriteVideoFrame(const Bitmap24& frame) {
  // Samples are numbered from the output's first sample: the stream's
  // first frame goes to sample 0.
  WriteVideoFrameAt(frame, static_cast<long long>(FCurFrame) - FFirstFrame);
}

void TOrvaloVideo::WriteVideoFrameAt(const Bitmap24& frame, long long position) {
  // The output's first frame is a key frame too (a segment may start
  // anywhere).
  const bool keyFrame = (FFirstFrame + position) % kKeyFrameRule == 0 || position == 0;
  // The last frame's write ends before this one starts; when the file
  // refused it, this frame is not written either.
  if (!FinishPendingWrite()) return;
  if (!FOutput) {
    FailJob("Error in AVIStreamWrite!");
    return;
  }
  // Compressed and written on the writer's thread while the next frame is
  // transformed; its result is taken before anything else touches the
  // output.
  try {
    if (!FWriter) FWriter = std::make_unique<TFrameWriter>();
    FWriter->Submit(*FOutput, frame, position, keyFrame);
  } catch (const std::bad_alloc&) {
    MemoryError();
  }
}

long long TOrvaloVideo::TimedSlot(double seconds) const {
  if (seconds < 0) return FOutPosition;  // no time: the next place
  const long long slot = std::llround(seconds * FSourceRateNum / FSourceRateDen);
  // A jump further than this is a broken time stamp, not a pause: the
  // frame takes the next place instead of a long run of repeats.
  const long long maxGap = static_cast<long long>(kMaxGapSeconds) * FSourceRateNum / FSourceRateDen;
  if (slot - FOutPosition > maxGap) return FOutPosition;
  return slot;
}

void TOrvaloVideo::RepeatUntil(long long slot) {
  // FDstBitmap still holds the last frame written: it stands in for the
  // places that no frame of the input fills.
  for (; FOutPosition < slot && !FCancel && FOutput; ++FOutPosition) {
    WriteVideoFrameAt(*FDstBitmap, FOutPosition);
    ++FRepeated;
  }
}

void TOrvaloVideo::OutputTimedFrame(const Bitmap24& frame, long long slot) {
  if (FCancel) {
    OutputVideoFrame(frame);  // finishes the output
    return;
  }
  // The first frame also stands in for the places before it (a stream
  // whose first frames cannot be decoded starts late).
  for (; FOutPosition < slot && FOutput && !FCancel; ++FOutPosition) {
    WriteVideoFrameAt(frame, FOutPosition);
    ++FRepeated;
  }
  if (FCancel || !FOutput) return;
  WriteVideoFrameAt(frame, slot);
  FOutPosition = slot + 1;
}

void TOrvaloVideo::ReportPlacing() {
  if (FTimed) {
    if (FRepeated == 0 && FDropped == 0) return;
    FVideoHost.ShowMessage("Frames placed by their times at " + std::to_string(FSourceRateNum) + "/" +
                           std::to_string(FSourceRateDen) + " frames per second: " +
                           std::to_string(FRepeated) + " repeated, " + std::to_string(FDropped) + " dropped");
    return;
  }
  // Counted frames: a stream whose first frames cannot be decoded (no key
  // frame before them) loses them; the output starts later than the input.
  const double frame = FSourceRateNum > 0 ? double(FSourceRateDen) / FSourceRateNum : 0.04;
  if (FFirstSeconds >= frame * 0.5 + frame) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", FFirstSeconds);
    FVideoHost.ShowMessage(std::string("The video's first ") + seconds +
                           " s cannot be decoded (no key frame before them); the output starts after them");
  }
}

bool TOrvaloVideo::FinishPendingWrite() {
  if (!FWriter || FWriter->Wait()) return true;
  const std::string failure = FOutput ? FOutput->FileFailure() : std::string();
  if (failure.empty()) {
    FailJob("Error in AVIStreamWrite!");
    return true;
  }
  // The file refuses data: nothing more can be written and the output
  // cannot be finished. One message; the output is dropped (the old file
  // of that name stays) and the job ends.
  FOutput.reset();
  FailJob(failure);
  FCancel = true;
  return false;
}

void TOrvaloVideo::CloseVideoOutput() {
  FinishPendingWrite();
  if (!FOutput) return;
  std::unique_ptr<TVideoOutput> output = std::move(FOutput);
  // After an allocation failure the program is ending: nothing is kept.
  if (FOutOfMemory) return;
  const bool wasOpen = output->IsOpen();
  // Dropped (the temporary file with it): the old file stays.
  if (wasOpen && !WorthKeeping(*output)) return;
  const std::string failure = output->Close();
  if (!failure.empty()) {
    FailJob(failure);
    return;
  }
  FVideoSaved = wasOpen;
  if (wasOpen) OutputSaved();
}

bool TOrvaloVideo::WorthKeeping(const TVideoOutput& output) {
  const std::string kept = FOutFileName + " is left as it was";
  if (output.FramesWritten() == 0) {
    // A file without frames is no video: no player opens it.
    if (AbortClicked())
      FVideoHost.ShowMessage("Interrupted before the first frame was written: " + kept);
    else
      FailJob("No frame was written: " + kept);
    return false;
  }
  if (AbortClicked() && FVideoSettings.IsSegment() && FCurFrame <= FVideoSettings.LastFrame) {
    // A partial segment can never be joined.
    FVideoHost.ShowMessage("Interrupted before the last frame of the segment " +
                           std::to_string(FVideoSettings.FirstFrame) + "-" +
                           std::to_string(FVideoSettings.LastFrame) + ": " + kept);
    return false;
  }
  return true;
}
