// Job control: the Start/Abort button and the dispatch by extension.
#include "OrvaloJobs.h"

#include <exception>
#include <filesystem>
#include <new>
#include <utility>

#include "JobKind.h"
#include "PictureFiles.h"

TOrvaloJobs::TOrvaloJobs(IJobHost& host)
    : TEyeEngine(host, [this](const std::string& path, Bitmap24& out) { return ReadJobMask(path, out); }),
      FJobHost(host) {}

bool TOrvaloJobs::ReadJobMask(const std::string& path, Bitmap24& out) {
  if (path == FMaskPath && !FMask.Empty()) {
    out = std::move(FMask);
    FMask = Bitmap24();
    FMaskPath.clear();
    return true;
  }
  return ReadMaskFile(path, out);
}

void TOrvaloJobs::BitBtn2Click() {
  if (FRunning) {
    FCancel = true;
    FAbortClicked = true;
    FJobHost.SetTrayAnimate(false);
    FJobHost.SetTrayHint("Orvalo");
    FJobHost.SetBitBtn2Caption("Canceling...");
    return;
  }
  FRunning = true;
  FOutOfMemory = false;
  FFailure = {};
  FCompleted = false;
  FSaved = false;
  FAbortClicked = false;
  FStartTime = FJobHost.Now();
  FJobHost.SetBitBtn2Caption("Cancel!");
  FJobHost.SetInputsEnabled(false);
  FJobHost.SetTrayAnimate(true);
  // No exception crosses this handler: a failed read or write is shown like
  // any other message and the window still comes back to idle.
  try {
    RunJob();
  } catch (const std::bad_alloc&) {
    MemoryError();
  } catch (const std::exception& e) {
    FailJob(e.what());
  }
  FOutcome = JobOutcome();
  FOutcome.Saved = FSaved;
  EndJob();
}

void TOrvaloJobs::FailJob(const std::string& message, const std::string& detail) {
  if (FFailure.End != TJobEnd::Failed) FFailure = {TJobEnd::Failed, message, false, detail};
  FJobHost.ShowMessage(message);
}

TJobOutcome TOrvaloJobs::JobOutcome() const {
  if (FOutOfMemory) return {TJobEnd::OutOfMemory, "Alocate Memory Error!"};
  if (FFailure.End == TJobEnd::Failed) return FFailure;
  if (FAbortClicked) return {TJobEnd::Aborted, ""};
  if (FCompleted) return {TJobEnd::Completed, ""};
  return {TJobEnd::NothingToDo, ""};
}

void TOrvaloJobs::EndJob() {
  FJobHost.SetBitBtn2Caption("Start!");
  FRunning = false;
  FCancel = false;
  FJobHost.SetTrayAnimate(false);
  FJobHost.SetTrayHint("Orvalo");
  FPictureFile.reset();
  FreeMatrices();
  FMask = Bitmap24();
  FMaskPath.clear();
  if (FDstBitmap) FJobHost.ShowFinalPreview();
  FDstBitmap.reset();
  FSrcBitmap.reset();
  FJobHost.SetInputsEnabled(true);
}

void TOrvaloJobs::RunJob() {
  const TJobSettings settings = FJobHost.JobSettings();
  // Writing the result over its own source would lose the source.
  if (TSafeFile::SameFile(settings.Edit1, settings.Edit2)) {
    FailJob("Cannot write " + settings.Edit2 + ": it is the input file");
    return;
  }
  // A mask that cannot be read would filter every tile against a white
  // picture: a different result without a word. The job is refused. The
  // picture read here is the one the engine takes (the mask is read once).
  FMaskPath = FJobHost.MaskFolder() + EyeFileName(settings.ComboBox1);
  const std::string maskProblem = MaskFileProblem(FMaskPath, &FMask);
  if (!maskProblem.empty()) {
    FailJob(maskProblem);
    return;
  }
  switch (InputKind(settings.Edit1)) {
    case TInputKind::Bitmap:
      RunBitmapJob();
      break;
    case TInputKind::Jpeg:
      RunJpegJob();
      break;
    case TInputKind::Video:
      if (NamesPicture(settings.Edit2)) {
        FailJob(VideoIntoPictureName(settings.Edit2));
        return;
      }
      RunVideoJob(settings.Edit1);
      break;
  }
}

void TOrvaloJobs::RunVideoJob(const std::string& inputName) {
  FailJob("Unable to open file", inputName + ": no video support in this program");
}

std::string MaskFileProblem(const std::string& path, Bitmap24* picture) {
  try {
    Bitmap24 read = ReadBmpFile(path);
    if (picture) *picture = std::move(read);
    return "";
  } catch (const std::exception& e) {
    return std::string("Cannot use the eye mask: ") + e.what();
  }
}

std::string VideoIntoPictureName(const std::string& output) {
  return "A video is written as an AVI file, but the output name " + output + " says it is a picture";
}

bool ReadMaskFile(const std::string& path, Bitmap24& out) {
  try {
    out = ReadBmpFile(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string DefaultMaskFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string exeDir = ec ? std::string("./") : exe.parent_path().string() + "/";
  // The build tree keeps the masks beside the programs; an installed tree
  // keeps them in share/orvalo/ beside bin/, wherever the prefix was moved.
  for (const std::string& folder : {exeDir, exeDir + "../share/orvalo/", std::string(ORVALO_INSTALL_DATADIR)})
    if (std::filesystem::exists(folder + EyeFileName(0), ec)) return folder;
  return exeDir;
}
