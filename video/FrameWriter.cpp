// Encoding behind on a thread of its own.
#include "FrameWriter.h"

#include <system_error>

#include "VideoOutput.h"

// When no thread can be made, FThread stays unjoinable and Submit writes synchronously, so Wait
// then just returns the stored result.
TFrameWriter::TFrameWriter() {
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: Submit writes on the calling thread.
  }
}

TFrameWriter::~TFrameWriter() {
  // The write in flight finishes first, so the stop flag is only raised once Run is idle.
  Wait();
  {
    const std::lock_guard<std::mutex> g(FLock);
    FStop = true;
  }
  FCv.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TFrameWriter::Submit(TVideoOutput& output, const Bitmap24& frame, long long position, bool keyFrame) {
  // The copy buffer is reused and reallocated only when the frame size changes.
  if (FFrame.Width() != frame.Width() || FFrame.Height() != frame.Height())
    FFrame = Bitmap24(frame.Width(), frame.Height());
  FFrame.Draw(frame);
  if (!FThread.joinable()) {
    FResult = output.Write(FFrame, position, keyFrame);
    return;
  }
  {
    const std::lock_guard<std::mutex> g(FLock);
    FOutput = &output;
    FPosition = position;
    FKeyFrame = keyFrame;
    FPending = true;
  }
  FCv.notify_all();
}

bool TFrameWriter::Wait() {
  std::unique_lock<std::mutex> lk(FLock);
  FCv.wait(lk, [&] { return !FPending; });
  const bool result = FResult;
  // Reset so that a second Wait with nothing submitted reports true.
  FResult = true;
  return result;
}

void TFrameWriter::Run() {
  std::unique_lock<std::mutex> lk(FLock);
  for (;;) {
    FCv.wait(lk, [&] { return FStop || FPending; });
    if (FPending) {
      TVideoOutput& output = *FOutput;
      // Writing without the lock lets Wait sleep on the condition variable instead of blocking on
      // the mutex.
      lk.unlock();
      const bool ok = output.Write(FFrame, FPosition, FKeyFrame);
      lk.lock();
      FResult = ok;
      FPending = false;
      FCv.notify_all();
    } else if (FStop) {
      return;
    }
  }
}
