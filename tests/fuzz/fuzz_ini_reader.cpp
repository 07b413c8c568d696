// libFuzzer entry for the settings file: any bytes as "Orvalo.ini" must
// read as twelve settings within their controls' ranges, and those
// settings written into the same text must read back unchanged. Anything
// else (an exception, a crash, a sanitizer report) is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IniFile.h"
#include "Settings.h"

namespace {

// A file of this process's own in a RAM folder where there is one.
const std::string& ScratchFile() {
  static const std::string path = [] {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/orvalo-fuzz-ini-" + std::to_string(getpid()) + ".ini";
  }();
  return path;
}

void WriteScratch(const void* data, std::size_t size) {
  std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

bool Same(const TSettings& a, const TSettings& b) {
  return a.FromFile == b.FromFile && a.ToFile == b.ToFile && a.EyeType == b.EyeType &&
         a.Priority == b.Priority && a.DoEye == b.DoEye && a.DoGray == b.DoGray && a.Cross == b.Cross &&
         a.Accuratelly == b.Accuratelly && a.Width == b.Width && a.Height == b.Height && a.Left == b.Left &&
         a.Top == b.Top;
}

bool InRange(const TSettings& s) {
  return s.EyeType >= -1 && s.EyeType < kEyeTypeCount && s.Priority >= 0 && s.Priority <= kTrackBarMax &&
         s.Accuratelly >= 0 && s.Accuratelly <= kTrackBarMax && s.Width >= kMinWindowWidth &&
         s.Height >= kMinWindowHeight;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  WriteScratch(data, size);
  TIniFile ini(ScratchFile());
  const TSettings read = ReadSettings(ini);
  if (!InRange(read)) std::abort();
  WriteSettings(ini, read);
  WriteScratch(ini.Text().data(), ini.Text().size());
  const TSettings again = ReadSettings(TIniFile(ScratchFile()));
  if (!Same(read, again)) std::abort();
  return 0;
}
