/*
 * Implements the shared test helpers: a fresh temporary folder, the build's mask folder, a shell
 * command runner, and the TRecordingHost calls. Each host setter stores its value as plain state
 * and passes a labelled line to Record. Tests can then check both the final state and the order of
 * calls.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

#include "TimeText.h"

std::string MakeTempDir() {
  std::string tmpl = ::testing::TempDir() + "orvalo-XXXXXX";
  // mkdtemp fills in the trailing XXXXXX inside tmpl's own buffer and returns null on failure,
  // which becomes an exception.
  char* made = mkdtemp(tmpl.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return std::string(made) + "/";
}

std::string TestMaskFolder() { return ORVALO_BIN_DIR; }

TCommandResult RunCommand(const std::string& commandLine) {
  // " 2>&1" sends standard error into the same pipe, so output holds both streams in the order
  // written.
  FILE* p = popen((commandLine + " 2>&1").c_str(), "r");
  if (!p) return {-1, "popen failed"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int raw = pclose(p);
  // A process ended by a signal, such as timeout's KILL, has no exit code and reports -1.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

double TRecordingHost::Now() { return DateTimeNow(); }

std::string TRecordingHost::TimeToStr(double dateTime) { return FormatTimeOfDay(dateTime); }

void TRecordingHost::SetLabel1(const std::string& text) {
  Label1 = text;
  Record("Label1: " + text);
}

void TRecordingHost::SetStatusPanel(int panel, const std::string& text) {
  // Only panels 0 to 4 are stored; any other index is still logged, so panel 5 logs "panel5: ..."
  // and leaves Panels unchanged.
  if (panel >= 0 && panel < 5) Panels[panel] = text;
  Record("panel" + std::to_string(panel) + ": " + text);
}

void TRecordingHost::SetProgressMax(int value) {
  ProgressMax = value;
  Record("progress max: " + std::to_string(value));
}

void TRecordingHost::SetProgressPosition(int value) {
  ProgressPosition = value;
  Record("progress: " + std::to_string(value));
}

void TRecordingHost::SetBitBtn2Caption(const std::string& text) {
  BitBtn2Caption = text;
  Record("BitBtn2: " + text);
}

void TRecordingHost::SetTrayHint(const std::string& text) {
  TrayHint = text;
  Record("tray hint: " + text);
}

void TRecordingHost::SetTrayAnimate(bool on) {
  TrayAnimate = on;
  Record(on ? "tray animate: on" : "tray animate: off");
}

void TRecordingHost::ShowBalloon(const std::string& title, const std::string& text, int timeout) {
  Record("balloon: " + title + " | " + text + " | " + std::to_string(timeout));
}

void TRecordingHost::SetInputsEnabled(bool enabled) {
  InputsEnabled = enabled;
  Record(enabled ? "inputs: enabled" : "inputs: disabled");
}

bool TRecordingHost::ChooseCompressor(TCompressOptions& options, const std::vector<TCompressorInfo>& offered,
                                      int width, int height) {
  CompressorFrame = {width, height};
  // The log shows fccHandler after the handler may have changed it.
  const bool chosen = OnChooseCompressor ? OnChooseCompressor(options, offered) : true;
  Record(chosen ? "compressor: " + options.fccHandler : std::string("compressor: cancelled"));
  return chosen;
}

// Only done and frames are kept; the seconds left are ignored.
void TRecordingHost::FrameProgress(int done, int frames, double) { Frames.emplace_back(done, frames); }
