#pragma once
// Shared fixtures for the tests: pictures made by code, temporary folders,
// and a recording host whose masks are the ones the build drew.
#include <string>

#include "Bitmap24.h"
#include "HeadlessHost.h"

// A deterministic colourful picture: gradients, a disc and noise.
Bitmap24 TestPicture(int width, int height, unsigned seed = 1);

// A fresh empty folder under the test temp folder; removed by the caller
// (or left for the OS to clean).
std::string MakeTempDir();

// Path of the build's mask folder, with a trailing '/'.
std::string MaskFolder();

// The eye picture of type `eye` as the build drew it.
Bitmap24 LoadTestMask(int eye);

std::string ReadFileBytes(const std::string& path);

// A headless host that records every text; its masks are the build's.
class TRecordingHost : public THeadlessHost {
 public:
  TRecordingHost() {
    FRecord = true;
    Masks = MaskFolder();
  }
  // The recorded entries that start with `prefix`, in order.
  std::vector<std::string> Entries(const std::string& prefix) const;
};
