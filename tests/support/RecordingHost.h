#pragma once
// Hosts that keep every progress place as plain state and log every text,
// message and request in order ("l1: Reading Source Image", "message: Frame
// too small!", ...). One template per layer, so that a layer's tests need
// no more of the core than that layer:
//   TEngineRecordingHost  the engine's calls (IOrvaloHost)
//   TRecordingHost        every call of the complete core (IVideoHost)
#include <functional>
#include <string>
#include <vector>

#include "Host.h"

// The engine's calls, recorded, on top of any host interface `TBase`.
template <class TBase>
class TRecordingOf : public TBase {
 public:
  std::string Masks;  // mask folder with trailing '/'
  std::string L1 = "Idle...";
  bool Terminated = false;
  long long Pumps = 0;
  long long Paints = 0;
  std::vector<std::string> Messages;

  bool FRecord = true;           // log everything into Log
  std::vector<std::string> Log;  // in order of arrival
  std::function<void()> OnPump;  // runs inside ProcessMessages (Abort)

  void ProcessMessages() override {
    ++Pumps;
    if (OnPump) OnPump();
  }
  void ShowMessage(const std::string& text) override {
    Messages.push_back(text);
    Record("message: " + text);
  }
  void Terminate() override {
    Terminated = true;
    Record("terminate");
  }
  void PaintBox1Paint() override { ++Paints; }
  void SetL1(const std::string& text) override {
    L1 = text;
    Record("l1: " + text);
  }
  std::string MaskFolder() override { return Masks; }

  // The recorded entries that start with `prefix`, in order.
  std::vector<std::string> Entries(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : Log)
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
  }

 protected:
  void Record(const std::string& entry) {
    if (FRecord) Log.push_back(entry);
  }
};

// The folder name under which ReadDrawnMask (EngineSupport.h) finds the
// bundled masks.
inline constexpr const char* kDrawnMaskFolder = "drawn-masks/";

// The engine tests' host; its masks are the drawn ones.
class TEngineRecordingHost : public TRecordingOf<IOrvaloHost> {
 public:
  TEngineRecordingHost() { Masks = kDrawnMaskFolder; }
  TEngineSettings Settings;
  TEngineSettings EngineSettings() override { return Settings; }
};
