#pragma once
// The window's places that a host without a window has no use for, each
// doing nothing. Hosts without a window (the command line, the video
// benchmark) derive from it; the window implements every place itself, so
// IVideoHost keeps no default bodies and the compiler checks it whole.
#include <string>

#include "VideoHost.h"

class TWindowlessHost : public IVideoHost {
 public:
  // The job ends anyway when the engine asks the program to end.
  void Terminate() override {}
  void PaintBox1Paint() override {}
  void SetLabel1(const std::string&) override {}
  void SetStatusPanel(int, const std::string&) override {}
  void SetProgressPosition(int) override {}
  void SetBitBtn2Caption(const std::string&) override {}
  void SetTrayHint(const std::string&) override {}
  void SetTrayAnimate(bool) override {}
  void ShowBalloon(const std::string&, const std::string&, int) override {}
  void SetInputsEnabled(bool) override {}
};
