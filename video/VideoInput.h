#pragma once
// The input side of the video job: a file opened by libavformat, its
// streams listed by number, the first video stream's format, and its
// frames decoded in order and converted into 24-bit pictures.
//
// No host calls: the job loop shows the messages. Nothing here throws;
// every failure is a result. Only the stream being decoded is read; every
// other stream is discarded by the demuxer and never decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Bitmap24.h"
#include "BitmapInfoHeader.h"
#include "FFmpegPtr.h"

enum class TDecodeResult { Frame, Error, End };

class TVideoInput {
 public:
  TVideoInput();
  ~TVideoInput();
  TVideoInput(const TVideoInput&) = delete;
  TVideoInput& operator=(const TVideoInput&) = delete;

  // Opens `path` and reads its stream information. False when libavformat
  // cannot open or probe the file; the input is then empty.
  bool Open(const std::string& path);
  // Opens the stream read from descriptor `fd` (a pipe), which stays the
  // caller's to close after this input is gone. Otherwise as Open.
  bool OpenDescriptor(int fd);
  // Why the last Open or OpenDescriptor failed, as the system or the
  // library puts it; "" when it did not.
  const std::string& OpenFailure() const { return FOpenFailure; }
  // Whether the file was opened as a single still picture (PNG, GIF, TIFF,
  // ... through the libraries' image readers) rather than a video.
  bool IsStillPicture() const;
  // Opens a file held in memory as Open does a file on disk. `data` must
  // stay unchanged and alive as long as this input is open.
  bool OpenMemory(const uint8_t* data, std::size_t size);
  // Streams of the file, numbered from 0; 0 when nothing is open.
  int StreamCount() const;
  // Whether stream `n` is a video stream (an attached cover picture is not).
  bool IsVideo(int n) const;

  // Selects video stream `n`: fills `format` from its header, opens its
  // decoder and marks every other stream discarded. False, with nothing
  // selected, when the stream has no usable size, a size over
  // kMaxPicturePixels, or no decoder on this machine.
  bool ReadFormat(int n, TBitmapInfoHeader& format);
  // The selected stream's first frame number: its start in frames where
  // the container counts time in frames (AVI), else 0.
  int FirstFrame() const;
  // The selected stream's frame count as the container gives it (the
  // frame-count field, else duration x frame rate, else 0). An estimate:
  // the real end of the stream is where DecodeNext gives End.
  int EstimatedLength() const;
  // The frame count that the selected stream's header states (AVI's stream
  // length, for one); 0 when it states none.
  int HeaderFrameCount() const;
  // The selected stream's average frame rate (its nominal rate when the
  // container gives no average); {0, 1} when unknown or nothing selected.
  AVRational AverageFrameRate() const;

  // Decodes the selected stream's next frame in presentation order. Frame:
  // the frame is ready for ConvertFrame. Error: a packet or frame could
  // not be decoded and is skipped; the next call goes on after it. End:
  // the stream is over (the decoder has been flushed, so delayed frames
  // come out before End). After End every call gives End.
  TDecodeResult DecodeNext();
  // Converts the last decoded frame into `image`, whatever its pixel
  // format (palette, any YUV subsampling, high bit depth), scaled when its
  // size differs from `image`'s. False when no frame is ready or the
  // conversion cannot be set up; `image` is left as it was.
  bool ConvertFrame(Bitmap24& image);
  // The presentation time of the last decoded frame in seconds from the
  // selected stream's start; negative when the frame carries no time.
  double FrameSeconds() const;

 private:
  // A file in memory and the reading place in it.
  struct TMemoryFile {
    const uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Pos = 0;
  };

  // The custom I/O context's callbacks over a TMemoryFile.
  static int ReadMemory(void* opaque, uint8_t* buffer, int size);
  static int64_t SeekMemory(void* opaque, int64_t offset, int whence);
  bool FinishOpen(AVFormatContext* raw, const char* url);
  bool SendNextPacket();

  TMemoryFile FMemory;  // with FAvio, outlives FFormat
  TAvioPtr FAvio;
  TInputFormatPtr FFormat;
  TCodecContextPtr FDecoder;
  TFramePtr FFrame;
  TPacketPtr FPacket;
  TSwsContextPtr FScaler;
  int FStream = -1;
  bool FFlushed = false;  // the demuxer is done; the decoder is draining
  bool FEnded = false;
  bool FFrameReady = false;
  int FErrorsInRow = 0;
  std::string FOpenFailure;
};
