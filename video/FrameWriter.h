#pragma once
// Encoding behind: a thread of its own compresses and writes the last
// frame while the job's thread goes on with the next one. One write is
// in flight at a time; the job waits for it (Wait) before it submits the
// next frame or touches the output in any other way.
//
// The writer thread touches only the output of the write in flight and
// its own copy of the frame; it makes no host call. Submit, Wait and the
// destructor belong to the job's thread. When the system gives no
// thread, Submit writes on the calling thread.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Bitmap24.h"

class TVideoOutput;

class TFrameWriter {
 public:
  TFrameWriter();
  // Waits for the write in flight and ends the thread.
  ~TFrameWriter();
  TFrameWriter(const TFrameWriter&) = delete;
  TFrameWriter& operator=(const TFrameWriter&) = delete;

  // Starts TVideoOutput::Write(frame, position, keyFrame) on `output` with
  // a copy of `frame` (throws std::bad_alloc). The previous write must
  // have been waited for; `output` must live until Wait.
  void Submit(TVideoOutput& output, const Bitmap24& frame, long long position, bool keyFrame);
  // Waits for the write in flight; its result, or true when there is none.
  bool Wait();

 private:
  void Run();

  Bitmap24 FFrame;
  TVideoOutput* FOutput = nullptr;
  long long FPosition = 0;
  bool FKeyFrame = false;
  bool FPending = false;  // a write is in flight
  bool FResult = true;    // of the last write
  bool FStop = false;
  std::mutex FLock;
  std::condition_variable FCv;
  std::thread FThread;
};
