#pragma once
// The output side of the video job: an AVI file with one video stream at
// 25 frames per second, compressed by an encoder chosen through the
// compression options, written under a temporary name in the target's
// folder and renamed to the target when it is finished.
//
// The steps mirror the creation order of the job: Create (file and
// stream), MakeCompressedStream (the encoder), SetFormat (the encoder
// opened for the frame format, the file header written), then Write for
// every frame and Close. Each step needs the ones before it and fails
// without acting when they did not succeed. No host calls, no exceptions.
#include <cstdint>
#include <memory>
#include <string>

#include "Bitmap24.h"
#include "BitmapInfoHeader.h"
#include "CompressOptions.h"
#include "FFmpegPtr.h"
#include "SafeFile.h"

class TOutputSound;

class TVideoOutput {
 public:
  TVideoOutput();
  // Abandons an output that was not closed: the temporary file is removed
  // and any existing file of the target's name is left as it was.
  ~TVideoOutput();
  TVideoOutput(const TVideoOutput&) = delete;
  TVideoOutput& operator=(const TVideoOutput&) = delete;

  // Creates the temporary file beside `fileName` and the AVI stream for
  // frames of `format` (frame rectangle and buffer size from it). False
  // when the name is empty or an existing folder, the folder cannot take
  // the file or the muxer cannot be set up.
  bool Create(const std::string& fileName, const TBitmapInfoHeader& format);
  // Why Create refused the target itself (not a regular file, not
  // writable, a link to nothing, a name too long), naming it; "" when it
  // did not.
  const std::string& Refusal() const { return FRefusal; }
  // Why Create failed, naming the file or folder and the cause; "" when it
  // did not.
  const std::string& CreateFailure() const { return FCreateFailure; }
  // Chooses and sets up the encoder named by `options`. False when Create
  // failed or the encoder is not on this machine.
  bool MakeCompressedStream(const TCompressOptions& options);
  // The output's frame rate (25 per second unless set), after Create and
  // before MakeCompressedStream. The rate is reduced to a denominator the
  // encoders take (at most 65535).
  void SetFrameRate(AVRational rate);
  // What the file carries beside the picture (comment, sound), before
  // SetFormat. Its streams are added with the header and its sound written
  // up to the end of every frame written.
  void SetSound(std::unique_ptr<TOutputSound> sound);
  // Opens the encoder for uncompressed 24-bit frames of `format`'s size
  // and writes the file header. False when an earlier step failed or the
  // encoder refuses the size (4:2:0 encoders and odd sizes, for example).
  bool SetFormat(const TBitmapInfoHeader& format);
  // All three steps succeeded and the output was not closed since.
  bool IsOpen() const { return FOpen; }
  // The file itself refused data (a full disk): the output cannot be
  // finished. "" while it has not, else a text naming the target and the
  // cause.
  std::string FileFailure() const;

  // Compresses `frame` (a 24-bit picture of the format's size) as the
  // sample at `position`, forced to a key frame when `keyFrame`, and
  // writes what the encoder gives. Positions must rise. False when the
  // output is not open or the encoder or the file fails.
  bool Write(const Bitmap24& frame, long long position, bool keyFrame);
  // Frames written so far (Write calls that succeeded).
  long long FramesWritten() const { return FFramesWritten; }
  // Drains the encoder, writes the index and renames the temporary file to
  // the target. Returns "" on success, else a text naming the target and
  // the failure; the temporary file is then removed and the target left as
  // it was. An output that never opened is dropped silently. Closing twice
  // does nothing the second time.
  std::string Close();

 private:
  bool OpenIo();
  bool Drain(bool flushing);

  std::unique_ptr<TSafeFile> FFile;
  int FFd = -1;    // FFile's descriptor, the I/O context's opaque
  TAvioPtr FAvio;  // the muxer's I/O on FFd; outlives FFormat
  std::string FTarget;
  std::string FRefusal;
  long long FFramesWritten = 0;
  TOutputFormatPtr FFormat;
  AVStream* FStream = nullptr;  // owned by FFormat
  TCodecContextPtr FEncoder;
  AVDictionary* FEncoderOptions = nullptr;
  TFramePtr FFrame;
  TPacketPtr FPacket;
  TSwsContextPtr FScaler;
  bool FOpen = false;
  bool FFailed = false;      // a write failed on the file itself
  uint32_t FBufferSize = 0;  // one uncompressed frame, for the stream header
  uint32_t FQuality = 0;     // the compression quality, for the stream header
  AVRational FRate{25, 1};
  std::unique_ptr<TOutputSound> FSound;
  std::string FCreateFailure;
};
