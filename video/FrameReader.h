#pragma once
// Decoding ahead: a thread of its own decodes the input's next frames and
// converts them into 24-bit frame images while the job's thread
// transforms the current one. The frames come out in the input's order
// with the same results as DecodeNext and ConvertFrame called in turn.
//
// The reader thread touches only the input and its own frame images; it
// makes no host call. Everything else (Start, Next, Done, Stop, the
// destructor) belongs to the job's thread. When the system gives no
// thread, Next decodes on the calling thread.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Bitmap24.h"
#include "VideoInput.h"

// One decoded frame: the decoder's result and, for a Frame that was
// converted, the frame image.
struct TReadFrame {
  TDecodeResult result = TDecodeResult::End;
  bool converted = false;  // `image` holds the frame
  double seconds = -1;     // the frame's time (TVideoInput::FrameSeconds)
  Bitmap24 image;
};

class TFrameReader {
 public:
  // Frame images of width x height (throws std::bad_alloc). Frames are
  // numbered from `firstNumber`; those numbered below `convertFrom` are
  // decoded but not converted. `input` must outlive the reader.
  TFrameReader(TVideoInput& input, int width, int height, int firstNumber, int convertFrom);
  // Stops and joins the thread.
  ~TFrameReader();
  TFrameReader(const TFrameReader&) = delete;
  TFrameReader& operator=(const TFrameReader&) = delete;

  // Starts decoding ahead (or leaves it to Next when no thread can be had).
  void Start();
  // The next frame, waiting for it when it is not decoded yet. Valid
  // until Done(). After End every call gives End.
  TReadFrame& Next();
  // The frame of the last Next is no longer needed.
  void Done();
  // Stops the thread after the frame it is decoding; the input is then
  // the job thread's again.
  void Stop();

 private:
  static constexpr int kSlots = 2;
  void Run();
  // Decodes the next frame into `slot`. False after End.
  bool Produce(TReadFrame& slot);

  TVideoInput& FInput;
  int FNumber;  // number of the next Frame result
  const int FConvertFrom;
  TReadFrame FSlots[kSlots];
  TReadFrame FEndFrame;  // what every call after End gives
  int FHead = 0;         // next slot the job takes
  int FFilled = 0;       // slots decoded and not yet done
  bool FTaken = false;
  bool FEnded = false;  // End produced
  bool FStop = false;
  std::mutex FLock;
  std::condition_variable FCv;
  std::thread FThread;
};
