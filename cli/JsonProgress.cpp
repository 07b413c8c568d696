#include "JsonProgress.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// One object per line; bytes that are not UTF-8 (in a file name) become
// U+FFFD rather than break the line. Once a line cannot be written (the
// reader closed the pipe), no more are tried: the job goes on without them
// and the program's exit reports the write error.
void WriteLine(const nlohmann::json& object) {
  if (std::ferror(stdout)) return;
  const std::string line = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

void TJsonProgress::Start(const std::string& input, const std::string& output) {
  *this = TJsonProgress();
  FFile = input;
  FStart = FLastLine = std::chrono::steady_clock::now();
  WriteLine({{"event", "start"}, {"file", input}, {"output", output}});
}

void TJsonProgress::Stage(const std::string& text) {
  if (text == FStage) return;
  FStage = text;
  Emit(nullptr);
}

void TJsonProgress::Tiles(long long done, long long total) {
  FTilesDone = done;
  FTilesTotal = total;
  if (!FVideo && done > 0) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
    FSecondsLeft = elapsed * double(total - done) / double(done);
  }
  Emit(nullptr);
}

void TJsonProgress::FrameMax(int value) {
  FVideo = true;
  FFrameMax = value;
}

void TJsonProgress::Frame(int done, int frames, double secondsLeft) {
  FVideo = true;
  FDone = done;
  FFrames = frames;
  FSecondsLeft = secondsLeft;
  Emit("frame");
}

void TJsonProgress::End(const TJobOutcome& outcome) {
  WriteLine({{"event", "end"},
             {"file", FFile},
             {"outcome", JobEndName(outcome.End)},
             {"message", outcome.Message}});
}

// `event` null: a progress line, written only when the last line is a
// quarter of a second old.
void TJsonProgress::Emit(const char* event) {
  const auto now = std::chrono::steady_clock::now();
  if (event == nullptr && now - FLastLine < std::chrono::milliseconds(250)) return;
  FLastLine = now;
  const int frames = FVideo ? (FFrames > 0 ? FFrames : FFrameMax) : 1;
  const int frame = event != nullptr ? FDone : std::min(FDone + 1, std::max(frames, 1));
  nlohmann::json line = {{"event", event != nullptr ? event : "progress"},
                         {"file", FFile},
                         {"stage", FStage},
                         {"frame", FVideo ? frame : 1},
                         {"frames", frames},
                         {"tiles_done", FTilesDone},
                         {"tiles_total", FTilesTotal},
                         {"seconds_left", nullptr}};
  if (FSecondsLeft >= 0) line["seconds_left"] = FSecondsLeft;
  WriteLine(line);
}
