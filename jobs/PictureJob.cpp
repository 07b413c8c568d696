// The picture job: one BMP or JPEG picture in, one picture file out.
#include <new>
#include <utility>

#include "OrvaloJobs.h"
#include "PictureFiles.h"
#include "SafeFile.h"

void TOrvaloJobs::RunBitmapJob() { RunPictureJob(ReadBmpFile); }

void TOrvaloJobs::RunJpegJob() { RunPictureJob(ReadJpegFile); }

void TOrvaloJobs::RunPictureJob(Bitmap24 (*read)(const std::string&)) {
  const double jobStart = FJobHost.Now();
  FJobHost.SetStatusPanel(3, "Bitmap");
  FJobHost.SetTrayHint("Orvalo\nCalculating...");
  Bitmap24 picture = read(FJobHost.JobSettings().Edit1);
  FinishPictureJob(picture, jobStart);
}

void TOrvaloJobs::FinishPictureJob(Bitmap24& picture, double jobStart) {
  if (picture.Width() < 128 || picture.Height() < 128) {
    FailJob("Image too small for Orvalo!\nPlease select another image.");
    return;
  }
  // The eye is computed on a thread of its own while this one makes the
  // output's file, copies the picture and prepares its data.
  PrepareEye(picture.Width(), picture.Height());
  // The output's folder and name are checked, by making its temporary
  // file, before the first tile.
  FPictureFile = OpenPictureFile(FJobHost.JobSettings().Edit2);
  TakePicture(picture);
  if (FOutOfMemory) return;
  if (!FCancel) CompleteJob();
  const double now = FJobHost.Now();
  FJobHost.SetLabel1("Complete");
  FJobHost.SetStatusPanel(1, "Complete");
  FJobHost.SetStatusPanel(2, "Last:" + FJobHost.TimeToStr(now - jobStart));
  FJobHost.SetProgressPosition(0);
}

void TOrvaloJobs::TakePicture(Bitmap24& picture) {
  // The loaded picture becomes FSrcBitmap itself and FDstBitmap a copy of
  // it: one fresh copy of the picture instead of two (fresh pages are
  // what a single picture's run pays most for after the transform).
  if (!FDstBitmap && !FSrcBitmap) {
    try {
      FDstBitmap = std::make_unique<Bitmap24>(picture);
      FSrcBitmap = std::make_unique<Bitmap24>(std::move(picture));
    } catch (const std::bad_alloc&) {
      FDstBitmap.reset();
      MemoryError();
      return;
    }
    TransformPicture();
    return;
  }
  ProcessPicture(&picture);
}

void TOrvaloJobs::ProcessPicture(const Bitmap24* picture) {
  if (!picture) return;
  const int w = picture->Width(), h = picture->Height();
  // The loaded picture is already the 24-bit working form, and the result
  // is written straight from FDstBitmap, so no further copies are made.
  try {
    if (!FDstBitmap) FDstBitmap = std::make_unique<Bitmap24>(w, h);
    if (!FSrcBitmap) FSrcBitmap = std::make_unique<Bitmap24>(w, h);
  } catch (const std::bad_alloc&) {
    MemoryError();
    return;
  }
  FDstBitmap->Draw(*picture);
  FSrcBitmap->Draw(*picture);
  TransformPicture();
}

void TOrvaloJobs::TransformPicture() {
  FJobHost.PaintBox1Paint();
  ProcessImage(FSrcBitmap.get());
  FJobHost.PaintBox1Paint();
  // After an allocation failure the program is ending: write nothing.
  if (FOutOfMemory) return;
  const std::string name = FJobHost.JobSettings().Edit2;
  if (FPictureFile)
    WritePicture(*FDstBitmap, std::move(FPictureFile), name);
  else
    WritePicture(*FDstBitmap, name);
  OutputSaved();
}
