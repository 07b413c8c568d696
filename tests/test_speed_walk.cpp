// The parallel tile walk: its plan, the calling thread's duties (host calls,
// pumping, preview, stage texts) and Abort while workers run.
#include <gtest/gtest.h>

#include <system_error>
#include <thread>

#include "EngineSupport.h"
#include "EyeEngine.h"
#include "TileWalk.h"

namespace {

TEST(WalkPlan, AbuttingKeepsTheSequentialOrderOverlappingGoesByTileRows) {
  const TWalkPlan abutting = PlanWalk(640, 480, 128, 128, 1);
  ASSERT_EQ(abutting.strips.size(), 20u);
  EXPECT_EQ(abutting.strips[3].y0, 352);
  EXPECT_EQ(abutting.strips[3].tileX, std::vector<int>{0});
  EXPECT_EQ(abutting.strips[4].xBegin, 128);
  EXPECT_EQ(abutting.strips[4].width, 128);

  // Colour: one strip per tile row and channel.
  const TWalkPlan overlapping = PlanWalk(640, 480, 128, 16, 3);
  ASSERT_EQ(overlapping.strips.size(), 3 * 23u);
  EXPECT_EQ(overlapping.strips[4].firstChannel, 1);
  EXPECT_EQ(overlapping.strips[4].y0, 16);
  EXPECT_FALSE(overlapping.strips[4].completesTiles);
  EXPECT_EQ(overlapping.strips[5].paintTop, 16);
  EXPECT_EQ(overlapping.strips[5].paintBottom, 32);
  EXPECT_EQ(overlapping.TileCount(), 33 * 23);
  EXPECT_EQ(overlapping.strips.back().y0, 352);
  EXPECT_EQ(overlapping.strips[0].width, 640);
  EXPECT_EQ(overlapping.strips[0].tileX.back(), 512);
  EXPECT_EQ(TileCorners(128 + 3 * 16, 128, 16), (std::vector<int>{0, 16, 32, 48}));
}

// Records every host call with the thread it came on.
class ThreadCheckingHost : public TEngineRecordingHost {
 public:
  std::thread::id owner = std::this_thread::get_id();
  int foreignCalls = 0;
  long long paints = 0, lastDone = -1, total = -1;
  void Check() { foreignCalls += std::this_thread::get_id() != owner; }
  void ProcessMessages() override {
    Check();
    TEngineRecordingHost::ProcessMessages();
  }
  void SetL1(const std::string& text) override {
    Check();
    TEngineRecordingHost::SetL1(text);
  }
  void PaintBox1Paint() override {
    Check();
    ++paints;
  }
  void TileProgress(long long done, long long t) override {
    Check();
    EXPECT_GE(done, lastDone);
    lastDone = done;
    total = t;
  }
};

TEST(ParallelWalk, HostIsOnlyCalledFromTheCallingThreadAndSeesEveryStripFinish) {
  ThreadCheckingHost host;
  host.Settings.cb2 = false;
  host.Settings.cb3 = true;
  host.Settings.TrackBar2 = 4;
  TTestEngine core(host);
  core.FPumpBudget = std::chrono::microseconds(0);
  core.FThreads = 3;
  const Bitmap24 picture = TestPicture(160, 150, 2);
  core.FSrcBitmap = std::make_unique<Bitmap24>(picture);
  core.FDstBitmap = std::make_unique<Bitmap24>(picture);
  core.ProcessImage(core.FSrcBitmap.get());
  EXPECT_EQ(host.foreignCalls, 0);
  // N = 64, step 16: 7 x 7 tiles in 7 tile rows; the preview is painted
  // after every tile row and once more for the composed image.
  EXPECT_EQ(host.total, 49);
  EXPECT_EQ(host.lastDone, 49);
  EXPECT_EQ(host.paints, 7 + 1);
  EXPECT_GT(host.Pumps, 0);
  const std::vector<std::string> texts = host.Entries("l1: ");
  ASSERT_FALSE(texts.empty());
  ASSERT_GT(texts.size(), 6u);
  // Colour: the eye is read and measured before the first tile's texts.
  EXPECT_EQ(texts[4], "l1: Normalizing Image");
  EXPECT_EQ(texts[6], "l1: Reading Source Image");
  EXPECT_EQ(texts.back(), "l1: Restoring Image: Complete.");
  int restored = 0;
  for (const std::string& t : texts) restored += t == "l1: Restoring Image: Complete.";
  EXPECT_EQ(restored, 7 * 3);  // a tile row per channel
  EXPECT_EQ(core.FChannel, 2);
  EXPECT_EQ(FirstDifference(*core.FDstBitmap, ByTiles(picture, 0, {false, true, 4})), "");
}

// A slow calling thread: the workers fill every result buffer and sleep
// until the caller hands buffers back; the walk must still finish with the
// same bytes.
TEST(ParallelWalk, WorkersWaitingForResultBuffersAreWokenByTheCaller) {
  TEngineRecordingHost host;
  host.FRecord = false;
  host.Settings.TrackBar2 = 0;
  TTestEngine core(host);
  core.FPumpBudget = std::chrono::microseconds(0);
  core.FThreads = 3;
  long long pumps = 0;
  host.OnPump = [&] {
    if (++pumps % 4096 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  const Bitmap24 picture = TestPicture(77, 70, 4);  // N = 32, 46 x 39 tiles
  core.FSrcBitmap = std::make_unique<Bitmap24>(picture);
  core.FDstBitmap = std::make_unique<Bitmap24>(picture);
  core.ProcessImage(core.FSrcBitmap.get());
  EXPECT_EQ(FirstDifference(*core.FDstBitmap, ByTiles(picture, 0, {true, true, 0})), "");
}

struct AbortCase {
  int threads;
  int cancelAtPump;
  bool gray;
};

class AbortDuringWalk : public ::testing::TestWithParam<AbortCase> {};

// Abort arrives from inside a pump; the walk stops at once (no further
// pump), the planes are freed, the image is not composed, and the next job
// runs whole.
TEST_P(AbortDuringWalk, StopsAtOnceAndFreesThePlanes) {
  const AbortCase c = GetParam();
  TEngineRecordingHost host;
  host.FRecord = false;
  host.Settings.cb2 = c.gray;
  host.Settings.TrackBar2 = 3;
  TTestEngine core(host);
  core.FPumpBudget = std::chrono::microseconds(0);
  core.FThreads = c.threads;
  long long pumps = 0, pumpsAfterCancel = 0;
  host.OnPump = [&] {
    if (core.FCancel) ++pumpsAfterCancel;
    if (++pumps == c.cancelAtPump) core.FCancel = true;
  };
  const Bitmap24 picture = TestPicture(300, 270, 8);
  core.FSrcBitmap = std::make_unique<Bitmap24>(picture);
  core.FDstBitmap = std::make_unique<Bitmap24>(picture);
  core.ProcessImage(core.FSrcBitmap.get());
  EXPECT_TRUE(core.FCancel);
  EXPECT_EQ(pumpsAfterCancel, 0);
  EXPECT_EQ(pumps, c.cancelAtPump);
  for (int k = 0; k < 3; ++k) {
    EXPECT_FALSE(core.FPlanes.Sum(k));
    EXPECT_FALSE(core.FPlanes.Count(k));
  }
  const Bitmap24 reference = ByTiles(picture, 0, {c.gray, true, 3});
  EXPECT_NE(*core.FDstBitmap, reference);

  core.FreeMatrices();
  core.FCancel = false;
  host.OnPump = nullptr;
  core.FDstBitmap = std::make_unique<Bitmap24>(picture);
  core.ProcessImage(core.FSrcBitmap.get());
  EXPECT_EQ(FirstDifference(*core.FDstBitmap, reference), "");
}

void PrintTo(const AbortCase& c, std::ostream* os) {
  *os << c.threads << " threads, cancel at pump " << c.cancelAtPump << (c.gray ? ", gray" : ", colour");
}

INSTANTIATE_TEST_SUITE_P(Cases, AbortDuringWalk,
                         ::testing::Values(AbortCase{2, 1, true}, AbortCase{2, 300, true},
                                           AbortCase{8, 1500, false}, AbortCase{3, 900, true},
                                           AbortCase{1, 700, false}),
                         [](const auto& info) {
                           const AbortCase& c = info.param;
                           return std::to_string(c.threads) + "threads_pump" +
                                  std::to_string(c.cancelAtPump) + (c.gray ? "_gray" : "_colour");
                         });

// With the address space capped below one thread stack, the system gives
// no worker thread at all: the calling thread computes the tiles itself,
// with the same bytes and no message (no "Alocate Memory Error!").
TEST(ParallelWalk, WithoutAnyWorkerThreadTheCallingThreadWalks) {
#ifdef ORVALO_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the cap";
#endif
  const Bitmap24 picture = TestPicture(96, 80, 5);
  const Bitmap24 expected = ByTiles(picture, 0, {false, true, 4});
  TEngineRecordingHost host;
  host.FRecord = false;
  host.Settings.cb2 = false;
  host.Settings.TrackBar2 = 4;
  TTestEngine core(host);
  core.FThreads = 4;
  const int status = RunInChild(
      [&] {
        try {
          std::thread probe([] {});
          probe.join();
          return 3;  // the cap did not stop threads here
        } catch (const std::system_error&) {
        }
        const Bitmap24 out = core.Process(picture);
        if (!host.Messages.empty() || core.FOutOfMemory) return 1;
        return FirstDifference(out, expected).empty() ? 0 : 2;
      },
      6 << 20);
  if (status == 3) GTEST_SKIP() << "threads still start under the address-space cap";
  EXPECT_EQ(status, 0) << "1: a message was shown, 2: other bytes";
}

}  // namespace
