/*
 * Classifies file names by their upper-cased extension; NamesPicture reuses InputKind, so picture
 * inputs and refused video output names agree.
 */
#include "JobKind.h"

#include "PictureFiles.h"

TInputKind InputKind(const std::string& name) {
  const std::string ext = UpperExtension(name);
  if (ext == ".BMP") return TInputKind::Bitmap;
  if (ext == ".JPG" || ext == ".JPEG") return TInputKind::Jpeg;
  return TInputKind::Video;
}

TPictureFormat PictureOutputFormat(const std::string& name) {
  // Anything but .BMP, including .PNG, is written as JPEG.
  return UpperExtension(name) == ".BMP" ? TPictureFormat::Bmp : TPictureFormat::Jpeg;
}

bool NamesPicture(const std::string& name) { return InputKind(name) != TInputKind::Video; }
