/*
 * Maps TSettings to and from the Conf and Window keys of a TIniFile, and picks the folder for the
 * settings file. Reading and writing go through the same twelve keys. SaveSettingsFile loads the
 * current file before writing, so only these values change, and it turns UpdateFile's refusal into
 * a returned message. SettingsFilePath gathers the file-system facts and leaves the choice itself
 * to ChooseSettingsFile.
 */
#include "Settings.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "IniFile.h"

namespace {

constexpr const char* kConf = "Conf";
constexpr const char* kWindow = "Window";

// Adds '/' only when it is missing, so "a" and "a/" both give "a/"; an empty folder stays empty,
// which leaves the bare file name.
std::string WithSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

TSettings ReadSettings(const TIniFile& ini) {
  const TSettings d;
  TSettings s;
  s.FromFile = ini.ReadString(kConf, "FromFile", d.FromFile);
  s.ToFile = ini.ReadString(kConf, "ToFile", d.ToFile);
  s.EyeType = ini.ReadInteger(kConf, "EyeType", d.EyeType);
  // Range-checked after the read: a stored 12 or -5 becomes -1, while a missing key keeps the
  // default 0.
  if (s.EyeType < 0 || s.EyeType >= kEyeTypeCount) s.EyeType = -1;
  // A stored 9 reads as 5 and -3 as 0; a malformed value falls back to 2 before clamping.
  s.Priority = std::clamp(ini.ReadInteger(kConf, "Priority", d.Priority), 0, kTrackBarMax);
  s.DoEye = ini.ReadBool(kConf, "DoEye", d.DoEye);
  s.DoGray = ini.ReadBool(kConf, "DoGray", d.DoGray);
  s.Cross = ini.ReadBool(kConf, "Cross", d.Cross);
  s.Accuratelly = std::clamp(ini.ReadInteger(kConf, "Accuratelly", d.Accuratelly), 0, kTrackBarMax);
  // std::max only raises: a stored 500 becomes 752, and so does the default 712, which is itself
  // below the minimum.
  s.Width = std::max(ini.ReadInteger(kWindow, "Width", d.Width), kMinWindowWidth);
  s.Height = std::max(ini.ReadInteger(kWindow, "Height", d.Height), kMinWindowHeight);
  s.Left = ini.ReadInteger(kWindow, "Left", d.Left);
  s.Top = ini.ReadInteger(kWindow, "Top", d.Top);
  return s;
}

void WriteSettings(TIniFile& ini, const TSettings& s) {
  ini.WriteString(kConf, "FromFile", s.FromFile);
  ini.WriteString(kConf, "ToFile", s.ToFile);
  ini.WriteInteger(kConf, "EyeType", s.EyeType);
  ini.WriteInteger(kConf, "Priority", s.Priority);
  ini.WriteBool(kConf, "DoEye", s.DoEye);
  ini.WriteBool(kConf, "DoGray", s.DoGray);
  ini.WriteBool(kConf, "Cross", s.Cross);
  ini.WriteInteger(kConf, "Accuratelly", s.Accuratelly);
  ini.WriteInteger(kWindow, "Width", s.Width);
  ini.WriteInteger(kWindow, "Height", s.Height);
  ini.WriteInteger(kWindow, "Left", s.Left);
  ini.WriteInteger(kWindow, "Top", s.Top);
}

TSettings LoadSettingsFile(const std::string& fileName) { return ReadSettings(TIniFile(fileName)); }

std::optional<std::string> SaveSettingsFile(const std::string& fileName, const TSettings& settings) {
  // A bare name such as "Orvalo.ini" has an empty parent path, so no folder is created for it.
  const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  std::error_code ignored;  // a folder that cannot be made shows as a failed write below
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  // Loading the existing file first keeps its other lines and sections; a file that could not be
  // loaded makes UpdateFile throw instead of overwriting it.
  TIniFile ini(fileName);
  WriteSettings(ini, settings);
  try {
    ini.UpdateFile();
  } catch (const EIniFileException& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::string ChooseSettingsFile(const std::string& exeFolder, bool exeFolderWritable, bool fileInExeFolder,
                               const std::string& configFolder) {
  // For example, a read-only exe folder that already holds Orvalo.ini still uses that file, while
  // the same folder without the file falls back to configFolder.
  const std::string& folder = exeFolderWritable || fileInExeFolder ? exeFolder : configFolder;
  return WithSlash(folder) + kSettingsFileName;
}

std::string SettingsFilePath(const std::string& exeFolder, const std::string& configFolder) {
  const std::string beside = WithSlash(exeFolder) + kSettingsFileName;
  // Creating a file needs both write and search permission on the folder, hence W_OK with X_OK.
  const bool writable = ::access(exeFolder.c_str(), W_OK | X_OK) == 0;
  std::error_code ignored;
  // Errors from exists land in the error code, so a location that cannot be checked counts as
  // holding no file.
  const bool present = std::filesystem::exists(beside, ignored);
  return ChooseSettingsFile(exeFolder, writable, present, configFolder);
}
