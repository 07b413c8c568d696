#pragma once
// The video job on top of the picture road: the input's first video
// stream, frame by frame through the eye transform into a compressed AVI
// file, with the frame counter, the time left, the progress bar and the
// tray texts reported through the host after every frame.
//
// Everything runs on the job's thread, inside BitBtn2Click. The job pumps
// once per frame (and the engine more often inside ProcessImage); Abort
// arrives from inside a pump and raises FCancel, after which the output
// is finished with the frames written so far.
// Compiles without the FFmpeg libraries' headers: the reader and the
// writer are only named here.
#include <memory>
#include <string>

#include "BitmapInfoHeader.h"
#include "CompressOptions.h"
#include "OrvaloJobs.h"
#include "VideoHost.h"
#include "VideoSettings.h"

class TVideoInput;
class TVideoOutput;
class TFrameReader;
class TFrameWriter;
struct TReadFrame;

class TOrvaloVideo : public TOrvaloJobs {
 public:
  // `host` must outlive the job. Silences the FFmpeg libraries' own log for
  // the whole process.
  explicit TOrvaloVideo(IVideoHost& host);
  ~TOrvaloVideo() override;

  // Walks the streams of `input` to the first video stream and runs its
  // pass: output prepared (the compressor choice included), every frame
  // decoded, transformed, written and reported. Pumps. Messages: "Unable
  // to open" (no stream, or stream 0 unreadable), "Error Reading Stream!",
  // "Error in decode frame!" (at most once per job) and the writer's.
  // Streams but no video: nothing is shown and nothing made. Releases the
  // output and both bitmaps before it returns.
  void ProcessVideo(TVideoInput& input);

  // ---- Writer ---------------------------------------------------------------
  // Sets FOutFileName from Edit2 and creates the output for FOutFormat.
  void PrepareVideoOutput();
  // With FCancel set: finishes the output, stops the tray animation and
  // sets the tray hint to "Orvalo"; `frame` is not written. Otherwise
  // writes `frame` as sample FCurFrame.
  void OutputVideoFrame(const Bitmap24& frame);
  // Finishes the output (renamed from its temporary name to FOutFileName)
  // and releases it; nothing when none is open. A file that cannot be
  // finished is shown as a message and the old file of that name kept.
  // After an allocation failure the output is dropped instead, and so it
  // is, with a message, when no frame was written (a failure unless
  // aborted) or an aborted segment misses frames of its range.
  void CloseVideoOutput();

 protected:
  // Creates the file and its stream, asks the host for the compressor,
  // makes the encoder and opens it for `format`. On any failure except a
  // cancelled choice ("Error in AVISaveOptions", then the starting
  // options) shows its message, makes nothing and returns false. A name
  // that is empty or an existing folder is refused ("Error in
  // AVIFileCreate!").
  bool CreateVideoOutput(const std::string& fileName, const TBitmapInfoHeader& format);
  // Writes `frame` (FOutFormat's size), a key frame when FCurFrame is a
  // multiple of 15. "Error in AVIStreamWrite!" when it cannot be written;
  // when the file itself refuses data, one "Cannot write ..." message, the
  // output dropped and the job ended (FCancel).
  void WriteVideoFrame(const Bitmap24& frame);
  // Waits for the frame write in flight, if any, and handles its failure
  // as WriteVideoFrame describes. False when the file refused it (the
  // output is dropped and FCancel raised).
  bool FinishPendingWrite();
  // Writes `frame` as sample `position` of the output (from 0); as
  // WriteVideoFrame otherwise.
  void WriteVideoFrameAt(const Bitmap24& frame, long long position);

  // ---- Frames placed by their times -------------------------------------
  // With the source's rate the output's samples follow the input's clock,
  // as the sound does: a frame goes to the sample its time falls on; the
  // last frame is repeated over places that no frame reaches (a pause in
  // the stream, frames that cannot be decoded) and a frame whose place is
  // taken already is dropped. Off for the 25 per second output and for
  // segments, whose frames are counted.
  // The output place of a frame at `seconds` (negative: unknown).
  long long TimedSlot(double seconds) const;
  // Repeats the last written frame (FDstBitmap) up to, not including, `slot`.
  void RepeatUntil(long long slot);
  // Writes `frame` at `slot`, repeated over the places before it when it is
  // the first; as OutputVideoFrame when FCancel is set.
  void OutputTimedFrame(const Bitmap24& frame, long long slot);
  // One message when frames were repeated or dropped, or when a counted
  // stream's first frames could not be decoded.
  void ReportPlacing();
  // Gaps longer than this are taken for broken time stamps.
  static constexpr int kMaxGapSeconds = 600;
  bool FTimed = false;
  long long FOutPosition = 0;  // the next output sample
  long long FRepeated = 0, FDropped = 0;
  double FFirstSeconds = -1;  // time of the pass's first decoded frame

  // The video layer's view of the host (the same object as the layers
  // below hold).
  IVideoHost& FVideoHost;

  // ---- Video job state ----------------------------------------------------
  int FCurFrame = 0;                  // number of the frame being processed
  double FElapsed = 0;                // time since Start after the last frame
  TBitmapInfoHeader FStreamFormat;    // the video stream's format
  TBitmapInfoHeader FOutFormat;       // what the compressor is handed
  std::string FOutFileName;           // the output path as typed (Edit2)
  TCompressOptions FCompressOptions;  // the options the output was made with
  // The last video job finished an output file under FOutFileName (also
  // after an abort); false when it made none. Reset when a video job starts.
  bool FVideoSaved = false;
  // The output's rate, sound and frame range, from the host when the job
  // starts. A segment's frames before FirstFrame are decoded and passed
  // over; FFirstFrame is then the segment's first frame.
  TVideoSettings FVideoSettings;

  // The video branch of the dispatch: "Unable to open file" when the
  // libraries cannot open `inputName` or open it as a still picture, else
  // ProcessVideo. A named pipe is waited for with the events handled; an
  // input that can be read only once (a pipe) is refused with sound.
  void RunVideoJob(const std::string& inputName) override;

 private:
  // A descriptor closed with its owner.
  struct TPipe {
    int Fd = -1;
    ~TPipe();
  };
  // Opens the named pipe `name` and waits, pumping, until its writer has
  // sent data (or came and went). False, with the message shown, when it
  // cannot be opened or the wait was aborted.
  bool WaitForWriter(const std::string& name, TPipe& pipe);
  // One video pass over stream `n`; false when its format cannot be read.
  bool VideoPass(TVideoInput& input, int n);
  // Decodes and processes frames until the stream's real end (true) or an
  // abort (false). `end` follows the real frame count.
  bool FrameLoop(int& end);
  // The steps of one decoded frame. False when the frame was skipped
  // (it cannot be converted); it still takes its frame number.
  bool FrameStep(const TReadFrame& frame, int end);
  // The per-frame progress texts after the frame was written.
  void ReportFrame(int end, double frameStart);
  // The completion texts and balloon.
  void CompleteVideo();
  // "Error in decode frame!", at most once per job.
  void DecodeError();
  // FDstBitmap and FSrcBitmap at FOutFormat's size.
  bool EnsureFrameBitmaps();
  // The segment's end is passed: its frames are all written.
  // Reads the input's rate; for a segment moves FFirstFrame to its first
  // frame and `end` to the frame after its last.
  void StartSegment(TVideoInput& input, int& end);
  // After the stream's end: false (the output dropped, the message shown
  // and the job ended) when the stream ended before the segment's last
  // frame.
  bool SegmentReached(int end);
  bool PastSegment() const { return FVideoSettings.IsSegment() && FCurFrame > FVideoSettings.LastFrame; }
  // Sets the output's rate, comment and sound from FVideoSettings, after
  // the compressor choice. False, with the message shown, when the sound
  // cannot be carried.
  bool PrepareOutputSound(TVideoOutput& output);
  // Whether a finished output is kept (see CloseVideoOutput); shows why
  // not.
  bool WorthKeeping(const TVideoOutput& output);
  // Before the output is made: false, with the message shown and the job
  // ended, when the frames are too small for the engine's tile or the
  // segment's range passes the frame count in the stream's header.
  bool FramesCanBeProcessed(TVideoInput& input);
  // The settings the frames are made with, as a segment's tag records them.
  std::string SegmentSettingsText() const;

  std::unique_ptr<TVideoOutput> FOutput;
  // Decodes the frames of a video pass ahead (the frame images).
  std::unique_ptr<TFrameReader> FReader;
  // Writes the last frame while the next is transformed; declared after
  // FOutput, so it ends (waiting for its write) before FOutput goes.
  std::unique_ptr<TFrameWriter> FWriter;
  int FFirstFrame = 0;
  int FSourceRateNum = 0, FSourceRateDen = 1;  // the input stream's average rate
  bool FDecodeErrorShown = false;
};
