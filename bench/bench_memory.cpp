// Peak memory of gray level 3 and colour level 5 jobs on 1920 x 1080 and
// 3840 x 2160 pictures (or one size given): each job and thread count runs
// in a fresh child process whose peak resident set the parent reads from
// wait4. Prints a markdown table.
// Usage: bench_memory [width height]   (child: bench_memory --child W H T G)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"

namespace {

// The job as a picture job holds it: the two working bitmaps and the
// engine; no other copy of the picture.
int Child(int w, int h, int threads, bool gray) {
  TBenchEngine engine;
  engine.Prepare(TestPicture(w, h, 7), {w, h, gray, true, gray ? 3 : 5}, threads);
  engine.ProcessImage(engine.FSrcBitmap.get());
  return 0;
}

// Peak resident kilobytes of a child running the job; -1 on failure.
long PeakKb(const char* self, int w, int h, int threads, bool gray) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const std::string ws = std::to_string(w), hs = std::to_string(h), ts = std::to_string(threads);
    execl(self, self, "--child", ws.c_str(), hs.c_str(), ts.c_str(), gray ? "1" : "0",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && !std::strcmp(argv[1], "--child"))
    return Child(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]) != 0);
  std::vector<std::pair<int, int>> sizes = {{1920, 1080}, {3840, 2160}};
  if (argc >= 3) sizes = {{std::atoi(argv[1]), std::atoi(argv[2])}};
  const long baseline = PeakKb(argv[0], 8, 8, 1, true);  // the program itself
  std::printf("| job | threads | peak MiB | bytes per pixel (above a tiny job) |\n|---|---:|---:|---:|\n");
  for (const auto& [w, h] : sizes)
    for (const bool gray : {true, false})
      for (const int threads : {1, 2, 8}) {
        const long kb = PeakKb(argv[0], w, h, threads, gray);
        std::printf("| %dx%d %s | %d | %.1f | %.1f |\n", w, h, gray ? "gray level 3" : "colour level 5",
                    threads, kb / 1024.0, (kb - baseline) * 1024.0 / (double(w) * h));
      }
  return 0;
}
