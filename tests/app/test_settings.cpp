// The settings file: the twelve keys, their defaults and ranges, the text a
// save writes, and where the file lives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "IniFile.h"
#include "Settings.h"
#include "ShellTestFiles.h"

namespace {

// The exact text a save writes when no file existed: the six [Conf] keys in order, one blank line,
// then the four [Window] keys, with FromFile and ToFile left empty. The tests compare files byte
// for byte against it, so any change to key order, spacing or the blank separator in the writer
// must be made here too.
const char* const kDefaultFile =
    "[Conf]\n"
    "FromFile=\n"
    "ToFile=\n"
    "EyeType=0\n"
    "Priority=2\n"
    "DoEye=1\n"
    "DoGray=1\n"
    "Cross=1\n"
    "Accuratelly=1\n"
    "\n"
    "[Window]\n"
    "Width=752\n"
    "Height=525\n"
    "Left=10\n"
    "Top=10\n";

TEST(Settings, FirstStartShowsTheDefaultsAndTheEndWritesAllTwelveKeys) {
  TTempFolder folder;
  const std::string path = folder / "Orvalo.ini";
  // The fresh temporary folder holds no settings file, so every field read here comes from the
  // loader's defaults.
  const TSettings s = LoadSettingsFile(path);
  EXPECT_EQ(s.FromFile, "");
  EXPECT_EQ(s.ToFile, "");
  EXPECT_EQ(s.EyeType, 0);
  EXPECT_EQ(s.Priority, 2);
  EXPECT_TRUE(s.DoEye);
  EXPECT_TRUE(s.DoGray);
  EXPECT_TRUE(s.Cross);
  EXPECT_EQ(s.Accuratelly, 1);
  // 712 x 523 are raised to the window's minimum size.
  EXPECT_EQ(s.Width, 752);
  EXPECT_EQ(s.Height, 525);
  EXPECT_EQ(s.Left, 10);
  EXPECT_EQ(s.Top, 10);
  EXPECT_FALSE(std::filesystem::exists(path));  // loading creates nothing
  // A save returns std::nullopt on success and a message string on failure, as the folder test
  // further down shows.
  EXPECT_EQ(SaveSettingsFile(path, s), std::nullopt);
  EXPECT_EQ(ReadWholeFile(path), kDefaultFile);
}

// One case is a file body plus the int member of TSettings it should set, so a single loop can
// check fields of different names.
struct TValueCase {
  const char* Line;  // one line in [Conf] or [Window]
  // A pointer to member, applied with .* to the settings that the loader returns.
  int TSettings::*Field;
  int Expected;
};

// Traced cases: Priority 9 becomes 5 and -3 becomes 0, so its range is 0..5, and "abc" keeps the
// default 2. The lower-case key still matches, and "0x10" reads as 16 and is clamped to 5. EyeType
// keeps 11 but turns 12 into -1, and Width 400 and Height 300 rise to 752 and 525. Left takes -50,
// and a Width under [Conf] is ignored.
TEST(Settings, StoredNumbersAreBroughtIntoTheControlsRanges) {
  const TValueCase cases[] = {
      {"[Conf]\nPriority=9", &TSettings::Priority, 5},
      {"[Conf]\nPriority=-3", &TSettings::Priority, 0},
      {"[Conf]\nPriority=abc", &TSettings::Priority, 2},
      {"[Conf]\npriority=4", &TSettings::Priority, 4},
      {"[Conf]\nAccuratelly=0x3", &TSettings::Accuratelly, 3},
      {"[Conf]\nAccuratelly=0x10", &TSettings::Accuratelly, 5},
      {"[Conf]\nEyeType=11", &TSettings::EyeType, 11},
      {"[Conf]\nEyeType=12", &TSettings::EyeType, -1},
      {"[Conf]\nEyeType=-1", &TSettings::EyeType, -1},
      {"[Conf]\nEyeType=x", &TSettings::EyeType, 0},
      {"[Window]\nWidth=400", &TSettings::Width, 752},
      {"[Window]\nHeight=300", &TSettings::Height, 525},
      {"[Window]\nWidth=1024", &TSettings::Width, 1024},
      {"[Window]\nLeft=-50", &TSettings::Left, -50},
      {"[Window]\nTop=0x20", &TSettings::Top, 32},
      {"[Conf]\nWidth=1024", &TSettings::Width, 752},  // wrong section
  };
  // Every case overwrites the same file, so nothing from one case can reach the next except
  // through the text written.
  TTempFolder folder;
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.Line);
    // The newline is added so that each file ends with a complete line.
    WriteWholeFile(folder / "Orvalo.ini", std::string(c.Line) + "\n");
    EXPECT_EQ(LoadSettingsFile(folder / "Orvalo.ini").*c.Field, c.Expected);
  }
}

struct TBoolCase {
  const char* Value;
  bool Expected;
};

// "0" and "0x0" read false, and "2" and "-1" read true. "yes" and an empty value also read true,
// the same as the default of all three boxes.
TEST(Settings, CheckBoxesReadAsIntegersWithTrueForAnyButZero) {
  const TBoolCase cases[] = {{"2", true},   {"-1", true}, {"0", false},
                             {"yes", true}, {"", true},   {"0x0", false}};
  TTempFolder folder;
  for (const TBoolCase& c : cases) {
    SCOPED_TRACE(c.Value);
    // The three boxes get the same value, so one load checks all of them.
    WriteWholeFile(folder / "Orvalo.ini", std::string("[Conf]\nDoGray=") + c.Value + "\nDoEye=" + c.Value +
                                              "\nCross=" + c.Value + "\n");
    const TSettings s = LoadSettingsFile(folder / "Orvalo.ini");
    EXPECT_EQ(s.DoGray, c.Expected);
    EXPECT_EQ(s.DoEye, c.Expected);
    EXPECT_EQ(s.Cross, c.Expected);
  }
}

// The file has a section the program does not know, upper- and lower-case section names, a padded
// FromFile, a key of its own and out-of-range numbers.
TEST(Settings, ASaveAfterLoadingWritesTheShownValuesAndKeepsTheRest) {
  TTempFolder folder;
  const std::string path = folder / "Orvalo.ini";
  WriteWholeFile(path,
                 "[Mine]\nKeep=this\n\n"
                 "[CONF]\nFromFile= /data/my clips/walk 1.avi \nEyeType=12\nNote=hand made\n\n"
                 "[window]\nWidth=400\nHeight=300\n");
  const TSettings s = LoadSettingsFile(path);
  EXPECT_EQ(s.FromFile, "/data/my clips/walk 1.avi");
  // Expected result: [Mine] and Note stay where they were, and the section headers keep their
  // spelling. Missing keys are added after the existing ones in their section, FromFile loses its
  // surrounding spaces, and EyeType and the window size are written in their corrected form.
  ASSERT_EQ(SaveSettingsFile(path, s), std::nullopt);
  EXPECT_EQ(ReadWholeFile(path),
            "[Mine]\nKeep=this\n\n"
            "[CONF]\nFromFile=/data/my clips/walk 1.avi\nEyeType=-1\nNote=hand made\n"
            "ToFile=\nPriority=2\nDoEye=1\nDoGray=1\nCross=1\nAccuratelly=1\n\n"
            "[window]\nWidth=752\nHeight=525\nLeft=10\nTop=10\n");
  // Loading the saved file gives the same path again, so the trimming done on load does not change
  // a value that was already trimmed.
  EXPECT_EQ(LoadSettingsFile(path).FromFile, s.FromFile);
}

TEST(Settings, EveryValueSurvivesASaveAndALoad) {
  TSettings s;
  s.FromFile = "/tmp/a b/x.jpg";
  // Unlike the padded FromFile above, which a load trims, a value saved with its own leading and
  // trailing spaces must come back with them.
  s.ToFile = " /tmp/odd name ";
  s.EyeType = 11;
  s.Priority = 5;
  s.DoEye = false;
  s.DoGray = false;
  s.Cross = false;
  s.Accuratelly = 0;
  s.Width = 1920;
  s.Height = 1080;
  s.Left = -8;
  s.Top = 2000;
  TTempFolder folder;
  ASSERT_EQ(SaveSettingsFile(folder / "Orvalo.ini", s), std::nullopt);
  const TSettings back = LoadSettingsFile(folder / "Orvalo.ini");
  EXPECT_EQ(back.FromFile, s.FromFile);
  EXPECT_EQ(back.ToFile, s.ToFile);
  EXPECT_EQ(back.EyeType, s.EyeType);
  EXPECT_EQ(back.Priority, s.Priority);
  EXPECT_EQ(back.DoEye, s.DoEye);
  EXPECT_EQ(back.DoGray, s.DoGray);
  EXPECT_EQ(back.Cross, s.Cross);
  EXPECT_EQ(back.Accuratelly, s.Accuratelly);
  EXPECT_EQ(back.Width, s.Width);
  EXPECT_EQ(back.Height, s.Height);
  EXPECT_EQ(back.Left, s.Left);
  EXPECT_EQ(back.Top, s.Top);
}

// Whatever a hand-edited or damaged file holds, the values written into it
// are the ones read back: no stray header, comment, quote, NUL or line break
// lets a write land where a read does not look.
TEST(Settings, WrittenValuesReadBackFromAnyText) {
  static const char kAlphabet[] = "[]=;#\"' \t\r\n\0aCoOnfFrmWwidthTp0x9-";
  // The explicit length keeps the NUL inside the alphabet, which a constructor taking only a C
  // string would cut off; minus one drops only the literal's terminator.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  const char* const words[] = {"[Conf]",   "[Window]", "[conf",  " [ WINDOW ] ",
                               "FromFile", "EyeType=", "width=", "\r\n",
                               "\n",       "=",        "\"",     ";Top=1"};
  // A fixed seed makes all 2000 texts the same on every run, so a failing text can be reproduced
  // from the printed message.
  std::mt19937 rng(20240611);
  // The values include quotes, a lone apostrophe, a trailing space and negative numbers. DoEye,
  // Cross, Height and Top keep their defaults, and Top is still checked below.
  TSettings s;
  s.FromFile = "\"/in put\" ";
  s.ToFile = "'";
  s.EyeType = -1;
  s.Priority = 5;
  s.DoGray = false;
  s.Accuratelly = 0;
  s.Width = 1000;
  s.Left = -7;
  TTempFolder folder;
  const std::string path = folder / "Orvalo.ini";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Each text has 0 to 39 pieces. Each piece is either a whole header, key or line break from
    // words or one character from the alphabet.
    const int pieces = static_cast<int>(rng() % 40);
    for (int i = 0; i < pieces; ++i)
      text += rng() % 2 ? std::string(words[rng() % std::size(words)])
                        : std::string(1, alphabet[rng() % alphabet.size()]);
    WriteWholeFile(path, text);
    // The settings are written and read back through the same TIniFile without a save, so only the
    // writer and the reader are checked against each other over the damaged text.
    TIniFile ini(path);
    WriteSettings(ini, s);
    const TSettings back = ReadSettings(ini);
    ASSERT_EQ(back.FromFile, s.FromFile) << testing::PrintToString(text);
    ASSERT_EQ(back.ToFile, s.ToFile) << testing::PrintToString(text);
    ASSERT_EQ(back.EyeType, s.EyeType) << testing::PrintToString(text);
    ASSERT_EQ(back.Priority, s.Priority) << testing::PrintToString(text);
    ASSERT_EQ(back.DoGray, s.DoGray) << testing::PrintToString(text);
    ASSERT_EQ(back.Accuratelly, s.Accuratelly) << testing::PrintToString(text);
    ASSERT_EQ(back.Width, s.Width) << testing::PrintToString(text);
    ASSERT_EQ(back.Left, s.Left) << testing::PrintToString(text);
    ASSERT_EQ(back.Top, s.Top) << testing::PrintToString(text);
  }
}

TEST(Settings, SaveMakesAMissingFolderAndReportsAFailedWrite) {
  TTempFolder folder;
  const std::string nested = folder / "config/orvalo/Orvalo.ini";
  // Loading from a path whose folders do not exist just gives the defaults.
  EXPECT_EQ(SaveSettingsFile(nested, LoadSettingsFile(nested)), std::nullopt);
  EXPECT_EQ(ReadWholeFile(nested), kDefaultFile);

  // A plain file takes the place a folder would need, so the save below cannot create its folder.
  WriteWholeFile(folder / "plain", "a file where a folder should be");
  const std::string blocked = folder / "plain/Orvalo.ini";
  // A failure message is "Unable to write to " followed by the path given.
  EXPECT_EQ(SaveSettingsFile(blocked, TSettings()), "Unable to write to " + blocked);
}

// Writable says whether the program's folder can be written; Holds says whether it already
// contains the settings file.
struct TPlaceCase {
  bool Writable;
  bool Holds;
  const char* Expected;
};

// The program's folder is chosen when it is writable or already holds the file; the config folder
// is used only when neither is true.
TEST(Settings, TheFileLivesBesideTheProgramWhenItCanOrAlreadyDoes) {
  const TPlaceCase cases[] = {
      {true, false, "/opt/orvalo/Orvalo.ini"},
      {true, true, "/opt/orvalo/Orvalo.ini"},
      {false, true, "/opt/orvalo/Orvalo.ini"},
      {false, false, "/home/u/.config/Orvalo/Orvalo.ini"},
  };
  for (const TPlaceCase& c : cases) {
    EXPECT_EQ(ChooseSettingsFile("/opt/orvalo/", c.Writable, c.Holds, "/home/u/.config/Orvalo"), c.Expected)
        << c.Writable << c.Holds;
    // Each case runs again with the trailing slash on the other argument, so one slash must join
    // the folder and the file name either way.
    EXPECT_EQ(ChooseSettingsFile("/opt/orvalo", c.Writable, c.Holds, "/home/u/.config/Orvalo/"), c.Expected);
  }
}

TEST(Settings, TheFileSystemDecidesTheFilesPlace) {
  TTempFolder folder;
  const std::string exe = folder / "bin";
  const std::string config = folder / "config";
  std::filesystem::create_directory(exe);
  EXPECT_EQ(SettingsFilePath(exe, config), exe + "/Orvalo.ini");

  // With the file present and the folder made read-only, the existing file still keeps the
  // settings beside the program.
  WriteWholeFile(exe + "/Orvalo.ini", "[Conf]\n");
  ::chmod(exe.c_str(), 0555);
  EXPECT_EQ(SettingsFilePath(exe + "/", config), exe + "/Orvalo.ini");
  // Choosing a place must not create the config folder.
  EXPECT_FALSE(std::filesystem::exists(config));

  ::chmod(exe.c_str(), 0755);  // removing the file needs the folder writable
  std::filesystem::remove(exe + "/Orvalo.ini");
  ::chmod(exe.c_str(), 0555);
  // Root writes anywhere; the folder's mode binds an ordinary user.
  EXPECT_EQ(RunAsOrdinaryUser([&] {
              const std::string path = SettingsFilePath(exe, config);
              // Returns an empty string when the config path is chosen, and otherwise text naming
              // the chosen path, so a failure shows what was picked.
              return path == config + "/Orvalo.ini" ? std::string() : "chosen: " + path;
            }),
            "");
}

}  // namespace
