#pragma once
// Shared fixtures for the tests: pictures made by code, temporary folders,
// and a recording host whose masks are the ones the build drew.
#include <ostream>
#include <string>
#include <vector>

#include "Bitmap24.h"
#include "HeadlessHost.h"

// A deterministic colourful picture: gradients, a disc and noise.
Bitmap24 TestPicture(int width, int height, unsigned seed = 1);

// A fresh empty folder under the test temp folder; removed by the caller
// (or left for the OS to clean).
std::string MakeTempDir();

// Path of the build's mask folder, with a trailing '/'.
std::string TestMaskFolder();

// The eye picture of type `eye` as the build drew it.
Bitmap24 LoadTestMask(int eye);

std::string ReadFileBytes(const std::string& path);

// Runs a shell command line; its exit status (-1 when it did not exit
// normally) and what it wrote to stdout and stderr together.
struct TCommandResult {
  int status;
  std::string output;
};
TCommandResult RunCommand(const std::string& commandLine);

// A headless host that records every text; its masks are the build's.
class TRecordingHost : public THeadlessHost {
 public:
  TRecordingHost() {
    FRecord = true;
    Masks = TestMaskFolder();
  }
  // The recorded entries that start with `prefix`, in order.
  std::vector<std::string> Entries(const std::string& prefix) const;
};

// Lets gtest show a picture as its size and first differing place rather
// than raw bytes.
void PrintTo(const Bitmap24& b, std::ostream* os);
// "" when equal, else the first difference ("size 9x8 vs 9x9" or
// "pixel (3, 1): 1c1c1c vs 1d1d1d").
std::string FirstDifference(const Bitmap24& a, const Bitmap24& b);
