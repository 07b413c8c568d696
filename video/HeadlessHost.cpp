/*
 * Implements the window-less host as plain state. Each setter stores its text or number in the
 * matching public field and passes a labelled entry to Record, which keeps it in Log only while
 * FRecord is set, so a test can read both the final state and the order of calls. ProcessMessages
 * counts pumps and hands control to OnPump, which lets a caller act between the steps of a running
 * job.
 */
#include "HeadlessHost.h"

#include "TimeText.h"

void THeadlessHost::ProcessMessages() {
  ++Pumps;
  if (OnPump) OnPump();
}

void THeadlessHost::ShowMessage(const std::string& text) {
  Messages.push_back(text);
  Record("message: " + text);
}

void THeadlessHost::Terminate() {
  Terminated = true;
  Record("terminate");
}

void THeadlessHost::PaintBox1Paint() { ++Paints; }

double THeadlessHost::Now() { return DateTimeNow(); }

std::string THeadlessHost::TimeToStr(double dateTime) { return FormatTimeOfDay(dateTime); }

void THeadlessHost::SetL1(const std::string& text) {
  L1 = text;
  Record("l1: " + text);
}

void THeadlessHost::SetLabel1(const std::string& text) {
  Label1 = text;
  Record("Label1: " + text);
}

void THeadlessHost::SetStatusPanel(int panel, const std::string& text) {
  // Only panels 0 to 4 exist in Panels; any other number is left out of the state but still
  // logged.
  if (panel >= 0 && panel < 5) Panels[panel] = text;
  Record("panel" + std::to_string(panel) + ": " + text);
}

void THeadlessHost::SetProgressMax(int value) {
  ProgressMax = value;
  Record("progress max: " + std::to_string(value));
}

void THeadlessHost::SetProgressPosition(int value) {
  ProgressPosition = value;
  Record("progress: " + std::to_string(value));
}

void THeadlessHost::SetBitBtn2Caption(const std::string& text) {
  BitBtn2Caption = text;
  Record("BitBtn2: " + text);
}

void THeadlessHost::SetTrayHint(const std::string& text) {
  TrayHint = text;
  Record("tray hint: " + text);
}

void THeadlessHost::SetTrayAnimate(bool on) {
  TrayAnimate = on;
  Record(on ? "tray animate: on" : "tray animate: off");
}

void THeadlessHost::ShowBalloon(const std::string& title, const std::string& text, int timeout) {
  // A balloon leaves no state; it shows up only in Log.
  Record("balloon: " + title + " | " + text + " | " + std::to_string(timeout));
}

void THeadlessHost::SetInputsEnabled(bool enabled) {
  InputsEnabled = enabled;
  Record(enabled ? "inputs: enabled" : "inputs: disabled");
}

bool THeadlessHost::ChooseCompressor(TCompressOptions& options,
                                     const std::vector<TCompressorInfo>& offered) {
  // With no OnChooseCompressor the options stay as passed and count as chosen.
  const bool chosen = OnChooseCompressor ? OnChooseCompressor(options, offered) : true;
  Record(chosen ? "compressor: " + options.fccHandler : std::string("compressor: cancelled"));
  return chosen;
}
