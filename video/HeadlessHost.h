#pragma once
// A host without a window: keeps every progress place as plain state and,
// when FRecord is set, logs every text, message and request in order
// ("l1: Reading Source Image", "message: Frame too small!", ...). Tests run
// whole jobs through it; the command-line tool derives its console host
// from it.
#include <functional>
#include <string>
#include <vector>

#include "VideoHost.h"

class THeadlessHost : public IVideoHost {
 public:
  // Plain state of the progress places, with their start-up texts.
  TJobSettings Settings;
  std::string Masks;  // mask folder with trailing '/'
  std::string L1 = "Idle...";
  std::string Label1 = "Time Left: Unknown";
  std::string Panels[5] = {"00:00", "Left: 00:00", "Last: 00:00", "0/0", "Status: Unknown"};
  int ProgressMax = 0;
  int ProgressPosition = 0;
  std::string BitBtn2Caption = "Start";
  std::string TrayHint = "Orvalo";
  bool TrayAnimate = false;
  bool InputsEnabled = true;
  bool Terminated = false;
  long long Pumps = 0;
  long long Paints = 0;
  std::vector<std::string> Messages;

  bool FRecord = false;           // log everything into Log
  std::vector<std::string> Log;   // in order of arrival
  std::function<void()> OnPump;   // runs inside ProcessMessages (tests: Abort)
  // Answers the compression choice when set (tests, the command line);
  // unset, the starting values are accepted. The choice is logged as
  // "compressor: <fccHandler>" or "compressor: cancelled".
  std::function<bool(TCompressOptions&, const std::vector<TCompressorInfo>&)> OnChooseCompressor;

  void ProcessMessages() override;
  void ShowMessage(const std::string& text) override;
  void Terminate() override;
  void PaintBox1Paint() override;
  double Now() override;
  std::string TimeToStr(double dateTime) override;
  TJobSettings JobSettings() override { return Settings; }
  std::string MaskFolder() override { return Masks; }
  void SetL1(const std::string& text) override;
  void SetLabel1(const std::string& text) override;
  void SetStatusPanel(int panel, const std::string& text) override;
  void SetProgressMax(int value) override;
  void SetProgressPosition(int value) override;
  void SetBitBtn2Caption(const std::string& text) override;
  void SetTrayHint(const std::string& text) override;
  void SetTrayAnimate(bool on) override;
  void ShowBalloon(const std::string& title, const std::string& text, int timeout) override;
  void SetInputsEnabled(bool enabled) override;
  bool ChooseCompressor(TCompressOptions& options,
                        const std::vector<TCompressorInfo>& offered) override;

 protected:
  void Record(const std::string& entry) {
    if (FRecord) Log.push_back(entry);
  }
};
