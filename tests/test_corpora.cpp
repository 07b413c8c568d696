// Both picture readers against every file of the public corpora, whatever
// its extension: each read must end as a picture within the size limit or
// as a PictureError with a message. A crash, another exception type or a
// hang fails the test (the sanitizer build catches memory faults).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "PictureFiles.h"

namespace {

namespace fs = std::filesystem;
using Reader = Bitmap24 (*)(const uint8_t*, std::size_t);

// A read slower than this is a hang, not a slow machine: every corpus file
// reads in well under a second even under the sanitizers, and the bound is
// kept far above that so a busy CI machine cannot fail the test.
constexpr double kSlowSeconds = 30.0;

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  const fs::path root(ORVALO_CORPORA_DIR);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct TTally {
  int pictures = 0;
  int messages = 0;
};

// Runs `read` on one file and checks how it ended; counts the outcome.
void ReadOne(Reader read, const fs::path& path, TTally& tally) {
  const auto bytes = FileBytes<std::vector<uint8_t>>(path.string());
  const auto start = std::chrono::steady_clock::now();
  try {
    const Bitmap24 picture = read(bytes.data(), bytes.size());
    EXPECT_FALSE(picture.Empty()) << path;
    EXPECT_LE(static_cast<long long>(picture.Width()) * picture.Height(), kMaxPicturePixels) << path;
    ++tally.pictures;
  } catch (const PictureError& e) {
    EXPECT_GT(std::string(e.what()).size(), 8u) << path;
    ++tally.messages;
  } catch (const std::exception& e) {
    ADD_FAILURE() << path << ": unexpected exception: " << e.what();
  } catch (...) {
    ADD_FAILURE() << path << ": unexpected non-standard exception";
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took.count(), kSlowSeconds) << path;
}

void ReadAll(Reader read, const char* what) {
  const std::vector<fs::path> files = CorpusFiles();
  if (files.empty()) GTEST_SKIP() << "No corpora at " << ORVALO_CORPORA_DIR;
  TTally tally;
  for (const fs::path& path : files) ReadOne(read, path, tally);
  std::printf("%s: %zu files, %d pictures, %d messages\n", what, files.size(), tally.pictures,
              tally.messages);
  testing::Test::RecordProperty("pictures", tally.pictures);
  testing::Test::RecordProperty("messages", tally.messages);
}

}  // namespace

TEST(Corpora, BmpReaderEndsEveryFileAsPictureOrMessage) { ReadAll(ReadBmpMemory, "BMP reader"); }

TEST(Corpora, JpegReaderEndsEveryFileAsPictureOrMessage) { ReadAll(ReadJpegMemory, "JPEG reader"); }
