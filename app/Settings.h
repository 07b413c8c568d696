#pragma once
// The user's last choices and the main window's place, kept between runs in
// "Orvalo.ini": twelve keys in the sections Conf and Window. Qt-free; the
// window copies these values into and out of its controls.
#include <optional>
#include <string>

class TIniFile;

// The values as the window's controls hold them. The member initialisers are
// a first start's values (no file, or keys missing).
struct TSettings {
  std::string FromFile;  // text of Edit1, the input file
  std::string ToFile;    // text of Edit2, the output file
  int EyeType = 0;       // index in ComboBox1, 0..11, or -1 for no selection
  int Priority = 2;      // position of TrackBar1, 0..5
  bool DoEye = true;     // the hidden cb1, carried from file to file
  bool DoGray = true;    // cb2, Gray Output
  bool Cross = true;     // cb3, Cross Frames
  int Accuratelly = 1;   // position of TrackBar2, 0..5
  int Width = 712;       // the window's outer size and place
  int Height = 523;
  int Left = 10;
  int Top = 10;
};

// The main window's smallest outer size; smaller stored sizes are raised.
constexpr int kMinWindowWidth = 752;
constexpr int kMinWindowHeight = 525;
// Number of eye types (ComboBox1's items) and the track bars' last position.
constexpr int kEyeTypeCount = 12;
constexpr int kTrackBarMax = 5;

// The settings file's name.
inline constexpr const char* kSettingsFileName = "Orvalo.ini";

// Reads the twelve keys in their fixed order, each with its default when
// missing or malformed, and brings each into its control's range as the
// control would: EyeType outside 0..11 becomes -1 (nothing selected),
// Priority and Accuratelly are held to 0..5, Width and Height are raised to
// the window's minimum. Left and Top are kept as read.
TSettings ReadSettings(const TIniFile& ini);

// Writes the twelve keys in their fixed order into `ini` (memory only; the
// caller puts the file on disk with TIniFile::UpdateFile).
void WriteSettings(TIniFile& ini, const TSettings& settings);

// Opens `fileName` and reads it as ReadSettings does; a missing or unreadable
// file gives the defaults. Never throws for file trouble.
TSettings LoadSettingsFile(const std::string& fileName);

// Writes every key into `fileName`, keeping what else the file holds, and
// puts it on disk, creating its folder when missing. Returns nothing on
// success, else the message to show: "Unable to write to <fileName>"; the
// file on disk is then unchanged.
std::optional<std::string> SaveSettingsFile(const std::string& fileName, const TSettings& settings);

// Which folder holds the settings file, from facts the caller found:
// `exeFolder` when it is writable or already holds the file, otherwise
// `configFolder`. Returns the file's full name. Both folders may be given
// with or without a trailing '/'.
std::string ChooseSettingsFile(const std::string& exeFolder, bool exeFolderWritable, bool fileInExeFolder,
                               const std::string& configFolder);

// ChooseSettingsFile with the facts taken from the file system: whether the
// process may create files in `exeFolder`, and whether "Orvalo.ini" exists
// there. `configFolder` is not created here (SaveSettingsFile does that).
std::string SettingsFilePath(const std::string& exeFolder, const std::string& configFolder);
