// Decoding ahead on a thread of its own.
#include "FrameReader.h"

#include <system_error>

TFrameReader::TFrameReader(TVideoInput& input, int width, int height, int firstNumber, int convertFrom)
    : FInput(input), FNumber(firstNumber), FConvertFrom(convertFrom) {
  for (TReadFrame& slot : FSlots) slot.image = Bitmap24(width, height);
}

TFrameReader::~TFrameReader() { Stop(); }

void TFrameReader::Start() {
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread: Next decodes each frame when it is asked for.
  }
}

void TFrameReader::Stop() {
  {
    const std::lock_guard<std::mutex> g(FLock);
    FStop = true;
  }
  FCv.notify_all();
  if (FThread.joinable()) FThread.join();
}

bool TFrameReader::Produce(TReadFrame& slot) {
  slot.result = FInput.DecodeNext();
  slot.converted = false;
  slot.seconds = -1;
  if (slot.result == TDecodeResult::Frame) {
    slot.seconds = FInput.FrameSeconds();
    // A frame takes its number whether or not it is converted.
    if (FNumber >= FConvertFrom) slot.converted = FInput.ConvertFrame(slot.image);
    ++FNumber;
  }
  return slot.result != TDecodeResult::End;
}

void TFrameReader::Run() {
  for (;;) {
    TReadFrame* slot;
    {
      std::unique_lock<std::mutex> lk(FLock);
      FCv.wait(lk, [&] { return FStop || FFilled < kSlots; });
      if (FStop) return;
      slot = &FSlots[(FHead + FFilled) % kSlots];
    }
    // The slot is the reader's alone until it is counted as filled.
    const bool more = Produce(*slot);
    {
      const std::lock_guard<std::mutex> g(FLock);
      ++FFilled;
      FEnded = !more;
    }
    FCv.notify_all();
    if (!more) return;
  }
}

TReadFrame& TFrameReader::Next() {
  std::unique_lock<std::mutex> lk(FLock);
  if (!FThread.joinable() && FFilled == 0 && !FEnded) {
    FEnded = !Produce(FSlots[FHead]);
    ++FFilled;
  }
  FCv.wait(lk, [&] { return FFilled > 0 || FEnded; });
  if (FFilled == 0) {
    FTaken = false;
    return FEndFrame;
  }
  FTaken = true;
  return FSlots[FHead];
}

void TFrameReader::Done() {
  {
    const std::lock_guard<std::mutex> g(FLock);
    if (!FTaken) return;
    FTaken = false;
    FHead = (FHead + 1) % kSlots;
    --FFilled;
  }
  FCv.notify_all();
}
