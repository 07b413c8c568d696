#pragma once
// What the job layer needs of its front end beyond the engine's host: the
// clock, and one setter per progress place of the window (label Label1,
// the status bar's panels, the progress bar, the Start/Abort caption, the
// tray icon's hint, animation and balloon, the inputs' enabled state).
// Same threading rules as IOrvaloHost: every call comes on the job's
// thread, and none of these pumps.
#include <string>

#include "Host.h"

// The settings of the next job: the transform's, and the names of the
// files it reads and writes.
struct TJobSettings : TEngineSettings {
  std::string Edit1;  // input file name
  std::string Edit2;  // output file name
};

class IJobHost : public IOrvaloHost {
 public:
  // The job's settings; read several times during a job, constant within
  // it because the front end locks its inputs while a job runs.
  virtual TJobSettings JobSettings() = 0;
  // The transform's part of JobSettings, so that a host gives the settings
  // in one place.
  TEngineSettings EngineSettings() final { return JobSettings(); }

  // The current local date and time as days since 30 December 1899.
  virtual double Now() = 0;
  // A time of day (fraction of a day) in the user's long time format.
  virtual std::string TimeToStr(double dateTime) = 0;

  virtual void SetLabel1(const std::string& text) = 0;                  // time left / "Complete"
  virtual void SetStatusPanel(int panel, const std::string& text) = 0;  // StatusBar1 0..4
  virtual void SetProgressMax(int value) = 0;                           // ProgressBar1
  virtual void SetProgressPosition(int value) = 0;
  virtual void SetBitBtn2Caption(const std::string& text) = 0;
  virtual void SetTrayHint(const std::string& text) = 0;
  virtual void SetTrayAnimate(bool on) = 0;
  // A tray balloon; `timeout` is in seconds, as the jobs give it.
  virtual void ShowBalloon(const std::string& title, const std::string& text, int timeout) = 0;
  // Enables or disables the job's inputs in the order Edit1, SpeedButton1,
  // Edit2, SpeedButton2, ComboBox1, TrackBar2, cb1, cb2, cb3. When enabling,
  // TrackBar2 follows cb3.
  virtual void SetInputsEnabled(bool enabled) = 0;
};
