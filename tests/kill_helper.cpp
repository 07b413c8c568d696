// A process for the kill tests: one complete write of the program, run by
// the real core or the real settings code, that the test kills at chosen
// points.
//
//   orvalo_kill_helper [--named] picture INPUT OUTPUT   a picture job
//   orvalo_kill_helper [--named] video INPUT OUTPUT     a video job (FFV1)
//   orvalo_kill_helper [--named] settings FILE          the settings save
//   orvalo_kill_helper [--named] hold FILE              a write held open
//
// hold makes the safe file for FILE, writes to it, prints its temporary
// path on stdout and commits only when a line (or the end) arrives on
// stdin: a job caught in the middle of its work.
// --named makes the safe files use named temporary files, as on a file
// system without unnamed ones. Exit status 0 when the output was written,
// 1 when the job or the save failed (its message on stderr), 2 on usage.
#include <cstdio>
#include <exception>
#include <string>

#include "SafeFile.h"
#include "Settings.h"
#include "TestSupport.h"

namespace {

int RunJob(const std::string& input, const std::string& output) {
  TRecordingHost host;
  host.FRecord = false;
  host.SetVideoJob(input, output);
  host.Settings.cb2 = false;  // colour
  TTestCore core(host);
  core.BitBtn2Click();
  if (core.Outcome().End == TJobEnd::Completed) return 0;
  for (const std::string& m : host.Messages) std::fprintf(stderr, "message: %s\n", m.c_str());
  return 1;
}

int SaveSettings(const std::string& file) {
  TSettings s;
  s.FromFile = "/videos/a long input name.avi";
  s.ToFile = "/videos/out.avi";
  s.EyeType = 7, s.Priority = 4, s.DoGray = false, s.Accuratelly = 3;
  s.Width = 1000, s.Height = 700, s.Left = 40, s.Top = 50;
  const auto failure = SaveSettingsFile(file, s);
  if (!failure) return 0;
  std::fprintf(stderr, "%s\n", failure->c_str());
  return 1;
}

int Hold(const std::string& file) {
  try {
    TSafeFile out(file);
    std::fputs("held contents\n", out.Stream());
    std::printf("%s\n", out.TempPath().c_str());
    std::fflush(stdout);
    for (int c = std::getchar(); c != EOF && c != '\n';) c = std::getchar();
    out.Commit();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int a = 1;
  if (a < argc && std::string(argv[a]) == "--named") {
    TSafeFile::ForceNamedTemporaries(true);
    ++a;
  }
  const std::string mode = a < argc ? argv[a] : "";
  if ((mode == "picture" || mode == "video") && argc - a == 3) return RunJob(argv[a + 1], argv[a + 2]);
  if (mode == "settings" && argc - a == 2) return SaveSettings(argv[a + 1]);
  if (mode == "hold" && argc - a == 2) return Hold(argv[a + 1]);
  std::fprintf(
      stderr, "usage: orvalo_kill_helper [--named] picture|video INPUT OUTPUT | settings FILE | hold FILE\n");
  return 2;
}
