#pragma once
// Job control and the picture job on top of the engine.
//
// One job runs at a time, inside BitBtn2Click, on the front end's thread.
// A second BitBtn2Click arriving from inside a pump of the running job
// only requests the abort. The video road plugs in by overriding
// RunVideoJob.
#include <string>

#include "Bitmap24.h"
#include "EyeEngine.h"
#include "JobHost.h"
#include "JobOutcome.h"
#include "SafeFile.h"

class TOrvaloJobs : public TEyeEngine {
 public:
  // `host` must outlive the jobs. Eye masks are read as BMP files.
  explicit TOrvaloJobs(IJobHost& host);

  // How the last job ended; TJobEnd::None before the first job. Set by
  // BitBtn2Click when the job has returned.
  const TJobOutcome& Outcome() const { return FOutcome; }

  // The Start/Abort button. Idle: locks the inputs, runs the job named by
  // the settings, then returns the front end to idle and releases what
  // the job kept, whatever way the job ended (a picture that cannot be
  // read or written is shown as a message first). Running: raises FCancel,
  // shows "Canceling..." and returns at once. Pumps (through the job).
  void BitBtn2Click();

  // Runs exactly one job, chosen by the input name's extension alone
  // (InputKind): a bitmap job, a JPEG job or a video job. Refused with a
  // message, before anything is read or made: an output that is the input
  // file itself ("Cannot write <output>: it is the input file"), an eye
  // mask that cannot be read, and a video job whose output name says it is
  // a picture. Throws PictureError for a picture file that cannot be read
  // or written.
  void RunJob();
  void RunBitmapJob();
  void RunJpegJob();
  // Draws `picture` into FDstBitmap and FSrcBitmap (created when absent),
  // transforms it and writes FDstBitmap to the output name. Nothing when
  // `picture` is null; the caller keeps ownership.
  void ProcessPicture(const Bitmap24* picture);

 protected:
  // Shows `message` and records the job as failed with it (the first
  // failure of a job is kept). Messages after which the job goes on and
  // still completes (warnings) go straight to the host instead.
  // `detail` (the file and the system's reason) is kept with the outcome,
  // not shown: the message stays the text the window has always shown.
  void FailJob(const std::string& message, const std::string& detail = "");
  // Records that the job wrote its whole output.
  void CompleteJob() { FCompleted = true; }
  // Records that the job wrote its output file (also a part after an abort).
  void OutputSaved() { FSaved = true; }
  // The Abort click arrived during this job.
  bool AbortClicked() const { return FAbortClicked; }

  // The job layer's view of the host (the engine holds the same object as
  // its IOrvaloHost).
  IJobHost& FJobHost;

  // The video branch of RunJob. Without a video road: "Unable to open file".
  virtual void RunVideoJob(const std::string& inputName);

 private:
  // The picture job with the given reader (which throws PictureError).
  void RunPictureJob(Bitmap24 (*read)(const std::string&));
  // The end-of-job steps of the Start/Abort button.
  void EndJob();
  // The outcome from what the job recorded.
  TJobOutcome JobOutcome() const;

  TJobOutcome FOutcome;
  TJobOutcome FFailure;        // the job's first failure, when any
  bool FCompleted = false;     // the job wrote its whole output
  bool FSaved = false;         // the job wrote its output file
  bool FAbortClicked = false;  // the Abort click arrived during the job
  // Size check, transform, output and the closing texts of a picture job.
  // `picture` may be taken over (left empty).
  void FinishPictureJob(Bitmap24& picture, double jobStart);
  // ProcessPicture for a picture the job owns: it becomes FSrcBitmap
  // when neither bitmap exists yet (left empty then), else it is drawn.
  void TakePicture(Bitmap24& picture);
  // Transforms FSrcBitmap into FDstBitmap and writes FDstBitmap to the
  // output name (after the bitmaps hold the picture), into FPictureFile
  // when the job made it.
  void TransformPicture();
  // The picture job's output, made before the first tile; dropped by the
  // end of the job when not written.
  std::unique_ptr<TSafeFile> FPictureFile;
  // The eye mask as the job's check read it from FMaskPath, handed to the
  // engine when it asks for that file (ReadJobMask), so that a job reads
  // its mask once; dropped at the job's end.
  std::string FMaskPath;
  Bitmap24 FMask;
  bool ReadJobMask(const std::string& path, Bitmap24& out);
};

// Why the eye mask file at `path` cannot be used (its name and the
// reader's reason), or "" when it reads as a picture (then put into
// `picture` when one is given).
std::string MaskFileProblem(const std::string& path, Bitmap24* picture = nullptr);
// The refusal of a video job whose output name `output` says it holds a
// picture.
std::string VideoIntoPictureName(const std::string& output);

// Reads the BMP file at `path` into `out`; false when it cannot be read.
// The engine's eye mask reader.
bool ReadMaskFile(const std::string& path, Bitmap24& out);

// Where the eye masks are: the executable's folder when it holds them, else
// ../share/orvalo/ beside it (an installed tree, wherever its prefix lies),
// else the configured installation's data folder, else the executable's
// folder.
// Always ends with '/'.
std::string DefaultMaskFolder();
