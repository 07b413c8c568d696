// The video job's output beyond the picture: the source's rate, the sound,
// and segments of a frame range.
#include <memory>
#include <string>

#include "OrvaloVideo.h"
#include "OutputExtras.h"
#include "VideoReader.h"
#include "VideoWriter.h"

// Always records the input's average rate, even outside a segment. For a segment, `end` becomes
// the frame after its last; LastFrame 99 gives end 100, which is also the progress bar's maximum.
void TOrvaloVideo::StartSegment(TVideoInput& input, int& end) {
  const AVRational rate = input.AverageFrameRate();
  FSourceRateNum = rate.num;
  FSourceRateDen = rate.den;
  if (!FVideoSettings.IsSegment()) return;
  // Keeps whichever first frame is later, so an earlier start already in FFirstFrame is never
  // moved back.
  if (FVideoSettings.FirstFrame > FFirstFrame) FFirstFrame = FVideoSettings.FirstFrame;
  end = FVideoSettings.LastFrame + 1;
  FHost.SetProgressMax(end);
}

// True when there is no segment or every frame up to LastFrame was processed. Otherwise the stream
// ended inside the range, and the output is dropped before the message so that no short segment is
// kept.
bool TOrvaloVideo::SegmentReached(int end) {
  if (!FVideoSettings.IsSegment() || FCurFrame > FVideoSettings.LastFrame) return true;
  // A segment shorter than its range would join into a video with a gap.
  FOutput.reset();
  FailJob("Frame range " + std::to_string(FVideoSettings.FirstFrame) + "-" +
          std::to_string(FVideoSettings.LastFrame) + " goes beyond the video's last frame, " +
          std::to_string(end - 1));
  FCancel = true;
  return false;
}

// The space-separated key=value pairs record the host's job settings and the compression options
// in the segment's comment.
std::string TOrvaloVideo::SegmentSettingsText() const {
  const TJobSettings job = FHost.JobSettings();
  return "eye=" + std::to_string(job.ComboBox1) + " gray=" + std::to_string(job.cb2) +
         " cross=" + std::to_string(job.cb3) + " level=" + std::to_string(job.TrackBar2) +
         " codec=" + FCompressOptions.fccHandler + " quality=" + std::to_string(FCompressOptions.dwQuality) +
         " keyint=" + std::to_string(FCompressOptions.dwKeyFrameEvery) +
         " datarate=" + std::to_string(FCompressOptions.dwBytesPerSecond);
}

bool TOrvaloVideo::PrepareOutputExtras(TVideoOutput& output) {
  const TVideoSettings& s = FVideoSettings;
  // Sound is refused for any segment, and for any output not at the source's rate.
  if (s.Audio != TAudioMode::None && (!s.SourceRate || s.IsSegment())) {
    FailJob(s.IsSegment()
                ? "A segment of frames carries no sound"
                : "Sound needs the source's frame rate: at another rate the picture drifts from it");
    return false;
  }
  if (s.SourceRate) {
    // The rate starts as 0/1, so an unread or unknown rate falls back to 25 per second.
    if (FSourceRateNum > 0 && FSourceRateDen > 0)
      output.SetFrameRate(AVRational{FSourceRateNum, FSourceRateDen});
    else
      FHost.ShowMessage("The video's frame rate is unknown; the output runs at 25 frames per second");
  }
  auto extras = std::make_unique<TOutputExtras>();
  if (s.IsSegment()) extras->SetComment(SegmentComment({s.FirstFrame, s.LastFrame, SegmentSettingsText()}));
  const std::string failure = extras->OpenAudio(FHost.JobSettings().Edit1, s.Audio);
  if (!failure.empty()) {
    FailJob(failure);
    return false;
  }
  // Sound that was asked for but is absent from the input only earns a message; the job goes on.
  if (s.Audio != TAudioMode::None && !extras->HasAudio())
    FHost.ShowMessage("The input has no sound; the output has none either");
  output.SetExtras(std::move(extras));
  return true;
}
