#pragma once
// What an output file carries beside its video stream: an INFO comment (a
// segment's tag) and the input's sound, aligned with the picture's first
// frame and cut where the picture ends.
//
// The video output calls AddStreams before it writes its header and
// WriteUntil after every frame, so the sound is interleaved with the
// picture a frame at a time. The sound is read through a demuxer of its
// own; the video reader never sees it. No host calls, no exceptions.
#include <cstdint>
#include <string>
#include <vector>

#include "FFmpegPtr.h"
#include "VideoSettings.h"

struct SwrContext;

class TOutputSound {
 public:
  TOutputSound();
  ~TOutputSound();
  TOutputSound(const TOutputSound&) = delete;
  TOutputSound& operator=(const TOutputSound&) = delete;

  // The INFO comment of the file; "" writes none.
  void SetComment(const std::string& comment) { FComment = comment; }

  // Opens the first audio stream of `path` for `mode`. The picture's time 0
  // is the start of the file's first video stream. Returns "" when the
  // sound is ready, or when the file has no sound (HasAudio stays false);
  // else why the sound cannot be carried (copy: a codec that AVI does not
  // take, or sound that starts after the picture; pcm: no decoder).
  std::string OpenAudio(const std::string& path, TAudioMode mode);
  bool HasAudio() const { return FInStream >= 0; }

  // Adds the comment and the audio stream to `out`, before its header is
  // written. False when the stream cannot be made.
  bool AddStreams(AVFormatContext& out);
  // Writes the sound up to `seconds` of the picture's time: PCM to the
  // sample, copied packets those that start before it. Sound before the
  // picture's start is dropped; a gap in the sound becomes silence (PCM).
  // False only when the muxer refuses a packet; a sound that cannot be
  // read or decoded further simply ends.
  bool WriteUntil(AVFormatContext& out, double seconds);

 private:
  std::string OpenPcm();
  bool WriteCopied(AVFormatContext& out, double seconds);
  bool WritePcm(AVFormatContext& out, double seconds);
  // Reads the next packet of the audio stream into FPacket; false at the end.
  bool ReadPacket();
  // Decodes more sound into FPending; false at the end.
  bool DecodeMore();
  // Appends the decoded frame in FFrame to FPending, aligned to its time.
  void QueueFrame();

  std::string FComment;
  TAudioMode FMode = TAudioMode::None;
  TInputFormatPtr FInput;
  TCodecContextPtr FDecoder;
  TFramePtr FFrame;
  TPacketPtr FPacket;
  SwrContext* FResampler = nullptr;
  int FInStream = -1;
  AVStream* FOutStream = nullptr;  // owned by the output
  double FVideoStart = 0;          // seconds of the input's time
  bool FPacketReady = false;       // FPacket holds the next packet (copy)
  bool FEnded = false;
  int FChannels = 0;
  int FSampleRate = 0;
  int64_t FWritten = 0;           // samples written (PCM)
  std::vector<int16_t> FPending;  // converted samples from FWritten on
};
