#pragma once
// What kind of job a file name asks for: the one place that decides which
// input is read as a picture, which as a video, and which picture format
// an output name is written in. Decided by the name's extension alone, in
// any case.
#include <string>

enum class TInputKind {
  Bitmap,  // ".bmp"
  Jpeg,    // ".jpg", ".jpeg"
  Video,   // anything else, no extension included
};

enum class TPictureFormat {
  Bmp,   // ".bmp"
  Jpeg,  // any other extension, none included
};

// How the job reads the input named `name`.
TInputKind InputKind(const std::string& name);
// Which format a picture job writes under the output name `name`.
TPictureFormat PictureOutputFormat(const std::string& name);
// Whether `name` says it holds a picture (".bmp", ".jpg", ".jpeg"): a
// video job refuses such an output name.
bool NamesPicture(const std::string& name);
