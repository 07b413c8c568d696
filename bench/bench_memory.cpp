// Peak memory of a 1920 x 1080 colour job (Cross Frames level 5): each
// thread count runs in a fresh child process whose peak resident set the
// parent reads from wait4. Prints a markdown table.
// Usage: bench_memory [width height]   (child: bench_memory --child W H T)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchSupport.h"

namespace {

// The job as a picture job holds it: the two working bitmaps and the
// engine; no other copy of the picture.
int Child(int w, int h, int threads) {
  TBenchEngine engine;
  engine.Prepare(BenchPicture(w, h), {w, h, false, true, 5}, threads);
  engine.ProcessImage(engine.FSrcBitmap.get());
  return 0;
}

// Peak resident kilobytes of a child running the job; -1 on failure.
long PeakKb(const char* self, int w, int h, int threads) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const std::string ws = std::to_string(w), hs = std::to_string(h), ts = std::to_string(threads);
    execl(self, self, "--child", ws.c_str(), hs.c_str(), ts.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "--child"))
    return Child(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  const int w = argc >= 3 ? std::atoi(argv[1]) : 1920;
  const int h = argc >= 3 ? std::atoi(argv[2]) : 1080;
  const long baseline = PeakKb(argv[0], 8, 8, 1);  // the program itself
  std::printf("| job | threads | peak MiB | bytes per pixel (above a tiny job) |\n|---|---:|---:|---:|\n");
  for (const int threads : {1, 2, 8}) {
    const long kb = PeakKb(argv[0], w, h, threads);
    std::printf("| %dx%d colour level 5 | %d | %.1f | %.1f |\n", w, h, threads, kb / 1024.0,
                (kb - baseline) * 1024.0 / (double(w) * h));
  }
  return 0;
}
