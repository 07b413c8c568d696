#pragma once
// Shared fixtures of the tests of the complete core: temporary folders,
// file bytes, commands, a recording host whose masks are the ones the
// build drew, and a test peer that opens the core's internals.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "EngineSupport.h"
#include "FileBytes.h"
#include "OrvaloCore.h"
#include "RecordingHost.h"

// A fresh empty folder under the test temp folder, with a trailing '/';
// removed by the caller (or left for the OS to clean).
std::string MakeTempDir();

// Path of the build's mask folder, with a trailing '/'.
std::string TestMaskFolder();

// Runs a shell command line; its exit status (-1 when it did not exit
// normally) and what it wrote to stdout and stderr together.
struct TCommandResult {
  int status;
  std::string output;
};
TCommandResult RunCommand(const std::string& commandLine);

// Every call of the complete core, recorded; the masks are the build's.
class TRecordingHost : public TRecordingOf<IVideoHost> {
 public:
  TRecordingHost() { Masks = TestMaskFolder(); }

  TJobSettings Settings;
  TJobSettings JobSettings() override { return Settings; }

  std::string Label1 = "Time Left: Unknown";
  std::string Panels[5] = {"00:00", "Left: 00:00", "Last: 00:00", "0/0", "Status: Unknown"};
  int ProgressMax = 0;
  int ProgressPosition = 0;
  std::string BitBtn2Caption = "Start";
  std::string TrayHint = "Orvalo";
  bool TrayAnimate = false;
  bool InputsEnabled = true;
  // Answers the compression choice when set; unset, the starting values
  // are accepted. Logged as "compressor: <fccHandler>" or "compressor:
  // cancelled".
  std::function<bool(TCompressOptions&, const std::vector<TCompressorInfo>&)> OnChooseCompressor;
  // The frame size the compression choice was last handed.
  std::pair<int, int> CompressorFrame{0, 0};
  // The frame numbers as the video job reports them: done, frames.
  std::vector<std::pair<int, int>> Frames;
  // The video job's rate, sound and frame range (a segment when set).
  TVideoSettings Video;

  double Now() override;
  std::string TimeToStr(double dateTime) override;
  void SetLabel1(const std::string& text) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  void SetProgressMax(int value) override;
  void SetProgressPosition(int value) override;
  void SetBitBtn2Caption(const std::string& text) override;
  void SetTrayHint(const std::string& text) override;
  void SetTrayAnimate(bool on) override;
  void ShowBalloon(const std::string& title, const std::string& text, int timeout) override;
  void SetInputsEnabled(bool enabled) override;
  bool ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered, int width,
                        int height) override;
  void FrameProgress(int done, int frames, double secondsLeft) override;
  TVideoSettings VideoSettings() override { return Video; }

  // Answers the compression choice with `codec` (empty: the starting
  // values).
  void UseCodec(const std::string& codec) {
    OnChooseCompressor = [codec](TCompressOptions& o, const std::vector<TCompressorInfo>&) {
      if (!codec.empty()) o.fccHandler = codec;
      return true;
    };
  }
  // A video job from `input` to `output`, written with `codec`.
  void SetVideoJob(const std::string& input, const std::string& output, const std::string& codec = "ffv1") {
    Settings.Edit1 = input;
    Settings.Edit2 = output;
    UseCodec(codec);
  }
};

// The core with its internals opened for tests.
class TTestCore : public TOrvaloCore {
 public:
  using TOrvaloCore::FCompressOptions;
  using TOrvaloCore::FCurFrame;
  using TOrvaloCore::FEyeSpectrum;
  using TOrvaloCore::FOutOfMemory;
  using TOrvaloCore::FPumpBudget;
  using TOrvaloCore::FTileSize;
  using TOrvaloCore::FTileSpectrum;
  using TOrvaloCore::FVideoSaved;
  using TOrvaloCore::FWorkIm;
  using TOrvaloCore::FWorkRe;
  using TOrvaloCore::TOrvaloCore;
};
