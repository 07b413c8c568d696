// The video job's output beyond the picture: the source's rate, the sound,
// and segments of a frame range.
#include <memory>
#include <string>

#include "OrvaloVideo.h"
#include "OutputSound.h"
#include "VideoInput.h"
#include "VideoOutput.h"

void TOrvaloVideo::StartSegment(TVideoInput& input, int& end) {
  const AVRational rate = input.AverageFrameRate();
  FSourceRateNum = rate.num;
  FSourceRateDen = rate.den;
  if (!FVideoSettings.IsSegment()) return;
  if (FVideoSettings.FirstFrame > FFirstFrame) FFirstFrame = FVideoSettings.FirstFrame;
  end = FVideoSettings.LastFrame + 1;
  FVideoHost.SetProgressMax(end);
}

namespace {

std::string RangeTooLong(const TVideoSettings& s, int lastFrame) {
  return "Frame range " + std::to_string(s.FirstFrame) + "-" + std::to_string(s.LastFrame) +
         " goes beyond the video's last frame, " + std::to_string(lastFrame);
}

}  // namespace

bool TOrvaloVideo::SegmentReached(int end) {
  if (!FVideoSettings.IsSegment() || FCurFrame > FVideoSettings.LastFrame) return true;
  // A segment shorter than its range would join into a video with a gap.
  FOutput.reset();
  FailJob(RangeTooLong(FVideoSettings, end - 1));
  FCancel = true;
  return false;
}

bool TOrvaloVideo::FramesCanBeProcessed(TVideoInput& input) {
  // Every frame has the stream's size: the engine would refuse each one.
  const int w = FOutFormat.biWidth, h = FOutFormat.biHeight;
  const int tile = TileSizeFor(w, h);
  if (tile > w || tile > h) {
    FailJob("Frame too small!");
    return false;
  }
  // A range past the header's count is found now, not after the frames
  // before its end were processed (the real end is still checked there).
  const int count = input.HeaderFrameCount();
  if (FVideoSettings.IsSegment() && count > 0 && FVideoSettings.LastFrame >= input.FirstFrame() + count) {
    FailJob(RangeTooLong(FVideoSettings, input.FirstFrame() + count - 1));
    return false;
  }
  return true;
}

std::string TOrvaloVideo::SegmentSettingsText() const {
  const TJobSettings job = FVideoHost.JobSettings();
  return "eye=" + std::to_string(job.ComboBox1) + " gray=" + std::to_string(job.cb2) +
         " cross=" + std::to_string(job.cb3) + " level=" + std::to_string(job.TrackBar2) +
         " codec=" + FCompressOptions.fccHandler + " quality=" + std::to_string(FCompressOptions.dwQuality) +
         " keyint=" + std::to_string(FCompressOptions.dwKeyFrameEvery) +
         " datarate=" + std::to_string(FCompressOptions.dwBytesPerSecond);
}

bool TOrvaloVideo::PrepareOutputSound(TVideoOutput& output) {
  const TVideoSettings& s = FVideoSettings;
  if (s.Audio != TAudioMode::None && (!s.SourceRate || s.IsSegment())) {
    FailJob(s.IsSegment()
                ? "A segment of frames carries no sound"
                : "Sound needs the source's frame rate: at another rate the picture drifts from it");
    return false;
  }
  if (s.SourceRate) {
    if (FSourceRateNum > 0 && FSourceRateDen > 0)
      output.SetFrameRate(AVRational{FSourceRateNum, FSourceRateDen});
    else
      FVideoHost.ShowMessage("The video's frame rate is unknown; the output runs at 25 frames per second");
  }
  auto sound = std::make_unique<TOutputSound>();
  if (s.IsSegment()) sound->SetComment(SegmentComment({s.FirstFrame, s.LastFrame, SegmentSettingsText()}));
  const std::string failure = sound->OpenAudio(FVideoHost.JobSettings().Edit1, s.Audio);
  if (!failure.empty()) {
    FailJob(failure);
    return false;
  }
  if (s.Audio != TAudioMode::None && !sound->HasAudio())
    FVideoHost.ShowMessage("The input has no sound; the output has none either");
  output.SetSound(std::move(sound));
  return true;
}
