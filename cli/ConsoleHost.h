#pragma once
// The command line's host: messages go to stderr, Ctrl-C becomes the
// Abort click (delivered from inside a pump, like a window's), and on a
// terminal a progress bar shows tiles done, percentage and time left.
#include <chrono>
#include <functional>

#include "HeadlessHost.h"

class TConsoleHost : public THeadlessHost {
 public:
  TConsoleHost(bool quiet);
  // Called from inside a pump when Ctrl-C was pressed: the Abort click.
  std::function<void()> OnAbort;
  bool Interrupted() const;

  void ProcessMessages() override;
  void ShowMessage(const std::string& text) override;
  void TileProgress(long long done, long long total) override;
  // Clears the progress line (before printing anything else).
  void EndProgressLine();

  // Installs the SIGINT handler: the first Ctrl-C aborts the job, a second
  // one ends the program at once.
  static void InstallInterruptHandler();

 private:
  bool FQuiet;
  bool FTerminal;
  bool FAbortSent = false;
  bool FLineOpen = false;
  std::chrono::steady_clock::time_point FJobStart, FLastDraw;
};
