// The video job's writer steps: preparing, writing and closing the output.
#include <new>

#include "FrameWriter.h"
#include "OrvaloVideo.h"
#include "VideoCodecs.h"
#include "VideoWriter.h"

void TOrvaloVideo::PrepareVideoOutput() {
  FOutFileName = FHost.JobSettings().Edit2;
  CreateVideoOutput(FOutFileName, FOutFormat);
}

bool TOrvaloVideo::CreateVideoOutput(const std::string& fileName, const TBitmapInfoHeader& format) {
  auto output = std::make_unique<TVideoOutput>();
  if (!output->Create(fileName, format)) {
    FailJob("Error in AVIFileCreate!");
    return false;
  }
  TCompressOptions options;
  if (!FHost.ChooseCompressor(options, AviCompressors())) {
    FHost.ShowMessage("Error in AVISaveOptions");
    options = TCompressOptions{};
  }
  FCompressOptions = options;
  if (!PrepareOutputExtras(*output)) return false;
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
    FHost.SetTrayAnimate(false);
    FHost.SetTrayHint("Orvalo");
    return;
  }
  WriteVideoFrame(frame);
}

void TOrvaloVideo::WriteVideoFrame(const Bitmap24& frame) {
  // The output's first frame is a key frame too (a segment may start
  // anywhere).
  const bool keyFrame = FCurFrame % kKeyFrameRule == 0 || FCurFrame == FFirstFrame;
  // Samples are numbered from the output's first sample: the stream's
  // first frame goes to sample 0.
  const long long position = static_cast<long long>(FCurFrame) - FFirstFrame;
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
  const std::string failure = output->Close();
  if (!failure.empty()) {
    FailJob(failure);
    return;
  }
  FVideoSaved = wasOpen;
}
