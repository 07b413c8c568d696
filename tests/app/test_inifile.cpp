// TIniFile against real files: the profile reading rules, write-back that
// keeps what it does not know, hostile files and failed writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

#include "IniFile.h"
#include "ShellTestFiles.h"

namespace {

// One row of the table: the text after "K=" and what each of the three readers must make of that
// same text.
struct TReadCase {
  const char* Text;  // value of "[S]\nK=<Text>"
  std::string AsString;
  int AsInteger;  // read with default 77
  bool AsBool;    // read with default true
};

// Each row becomes the only key of section S and is read three ways. Surrounding blanks are
// trimmed, and one matching pair of quotes is stripped while a mismatched pair is kept. An integer
// is decimal with an optional sign, or hex after 0x. Trailing junk, a fraction, a value past the
// int range or a sign after 0x gives the default. A boolean is false only for 0, true for any
// other integer, and the default for non-numbers.
TEST(IniFile, ValuesFollowTheProfileReadingRules) {
  const TReadCase cases[] = {
      {"plain", "plain", 77, true},
      {"   a b  \t", "a b", 77, true},
      {"\"  quoted  \"", "  quoted  ", 77, true},
      {"'single'", "single", 77, true},
      {"\"mismatched'", "\"mismatched'", 77, true},
      {"\"", "\"", 77, true},
      {"", "", 77, true},
      {"42", "42", 42, true},
      {" -3 ", "-3", -3, true},
      {"+4", "+4", 4, true},
      {"0x1F", "0x1F", 31, true},
      {"0X10", "0X10", 16, true},
      {"0x", "0x", 77, true},
      {"0xG1", "0xG1", 77, true},
      {"0x-3", "0x-3", 77, true},
      {"+-3", "+-3", 77, true},
      {"3abc", "3abc", 77, true},
      {"abc", "abc", 77, true},
      {"1.5", "1.5", 77, true},
      {"2147483647", "2147483647", INT_MAX, true},
      {"-2147483648", "-2147483648", INT_MIN, true},
      {"2147483648", "2147483648", 77, true},
      {"0xFFFFFFFFFFFFFFFFFF", "0xFFFFFFFFFFFFFFFFFF", 77, true},
      {"0", "0", 0, false},
      {"2", "2", 2, true},
      {"-1", "-1", -1, true},
      {"yes", "yes", 77, true},
      {"\"5\"", "5", 5, true},
  };
  // One folder for all rows: each row rewrites a.ini, and a new TIniFile is built after the write
  // so it sees that row's text.
  TTempFolder folder;
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.Text);
    WriteWholeFile(folder / "a.ini", std::string("[S]\nK=") + c.Text + "\n");
    const TIniFile ini(folder / "a.ini");
    EXPECT_EQ(ini.ReadString("S", "K", "none"), c.AsString);
    EXPECT_EQ(ini.ReadInteger("S", "K", 77), c.AsInteger);
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.AsBool);
  }
  // A malformed boolean takes the default whichever it is.
  WriteWholeFile(folder / "b.ini", "[S]\nK=yes\n");
  // "yes" with default false gives false, so the earlier true came from the default and not from
  // the text.
  EXPECT_FALSE(TIniFile(folder / "b.ini").ReadBool("S", "K", false));
}

// The header "[ conf ]" is trimmed and matched in any case, and so are key names. Of two equal
// keys the first wins. A lowercase later copy of the section is not merged in, and lines without
// '=' or before any header are skipped.
TEST(IniFile, NamesMatchWithoutCaseAndTheFirstOccurrenceCounts) {
  TTempFolder folder;
  WriteWholeFile(folder / "a.ini",
                 "Stray=outside\n"
                 "; Key=comment\n"
                 "[ conf ]\n"
                 "  fromFILE = first \n"
                 "FROMFILE=second\n"
                 "NoEquals\n"
                 "[Other]\n"
                 "Key=other\n"
                 "[CONF]\n"
                 "Key=in a later copy of the section\n");
  const TIniFile ini(folder / "a.ini");
  // The key is written "  fromFILE = first ", so both the name and the value lose their
  // surrounding blanks.
  EXPECT_EQ(ini.ReadString("Conf", "FromFile", "d"), "first");
  EXPECT_EQ(ini.ReadString("CONF", "fromfile", "d"), "first");
  EXPECT_EQ(ini.ReadString("Conf", "Key", "d"), "d");  // comments and later copies are not read
  EXPECT_EQ(ini.ReadString("Conf", "NoEquals", "d"), "d");
  EXPECT_EQ(ini.ReadString("Conf", "Stray", "d"), "d");  // keys before any section belong to none
  EXPECT_EQ(ini.ReadString("other", "KEY", "d"), "other");
  EXPECT_EQ(ini.ReadString("Missing", "Key", "d"), "d");
}

// A missing file reads as empty and gives every default. Writes collect in memory until UpdateFile
// creates the file, with sections in the order of their first write, one blank line between them
// and booleans as 0 or 1.
TEST(IniFile, MissingFileReadsAsEmptyAndIsCreatedOnUpdate) {
  TTempFolder folder;
  TIniFile ini(folder / "new.ini");
  EXPECT_EQ(ini.ReadString("Conf", "FromFile", "default"), "default");
  EXPECT_EQ(ini.ReadInteger("Conf", "EyeType", 5), 5);
  ini.WriteString("Conf", "FromFile", "x");
  ini.WriteInteger("Window", "Left", -12);
  ini.WriteBool("Conf", "Cross", false);
  ini.UpdateFile();
  // Cross lands in Conf although Window was written before it, so keys stay grouped by section
  // rather than in the order of the calls.
  EXPECT_EQ(ReadWholeFile(folder / "new.ini"), "[Conf]\nFromFile=x\nCross=0\n\n[Window]\nLeft=-12\n");
}

// Only lines that were written change. Comments, blank lines, unknown keys and sections, and the
// order of everything else stay as they were, and the section header keeps its lowercase spelling.
TEST(IniFile, WriteBackKeepsUnknownKeysSectionsAndOrder) {
  TTempFolder folder;
  const std::string path = folder / "a.ini";
  WriteWholeFile(path,
                 "; kept comment\n"
                 "[Extra]\n"
                 "Zeta=1\n"
                 "Alpha=2\n"
                 "\n"
                 "[conf]\n"
                 "Unknown=keep me\n"
                 "eyetype=7\n"
                 "\n"
                 "; trailing comment of conf\n"
                 "[Tail]\n"
                 "Last=yes");
  TIniFile ini(path);
  // Matched against "eyetype=7" without regard to case; the replaced line takes the name as given
  // here, "EyeType".
  ini.WriteInteger("Conf", "EyeType", 3);         // replaced in place
  ini.WriteString("Conf", "FromFile", "in.avi");  // appended after the section's last key
  ini.WriteString("Conf", "ToFile", "out.avi");   // and in the order written
  ini.WriteString("Tail", "New", "v");            // last line had no line break
  ini.WriteInteger("Window", "Width", 800);       // new section at the end
  ini.UpdateFile();
  // The blank line and the comment after conf's last key stay below the new keys. Tail's last line
  // gets a line break before New, and Window is set off by a blank line.
  EXPECT_EQ(ReadWholeFile(path),
            "; kept comment\n"
            "[Extra]\n"
            "Zeta=1\n"
            "Alpha=2\n"
            "\n"
            "[conf]\n"
            "Unknown=keep me\n"
            "EyeType=3\n"
            "FromFile=in.avi\n"
            "ToFile=out.avi\n"
            "\n"
            "; trailing comment of conf\n"
            "[Tail]\n"
            "Last=yes\n"
            "New=v\n"
            "\n"
            "[Window]\n"
            "Width=800\n");
}

// The file's line breaks are CR LF, so every line added, including the blank line before a new
// section, uses CR LF too.
TEST(IniFile, CrLfFilesKeepTheirLineBreaks) {
  TTempFolder folder;
  const std::string path = folder / "a.ini";
  WriteWholeFile(path, "[Conf]\r\nPriority=4\r\nOther=x\r\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("Conf", "Priority", 0), 4);
  EXPECT_EQ(ini.ReadString("Conf", "Other", ""), "x");
  ini.WriteInteger("Conf", "Priority", 1);
  ini.WriteBool("Conf", "Cross", true);
  ini.WriteInteger("Window", "Top", 5);
  ini.UpdateFile();
  EXPECT_EQ(ReadWholeFile(path), "[Conf]\r\nPriority=1\r\nOther=x\r\nCross=1\r\n\r\n[Window]\r\nTop=5\r\n");
}

// Gives K0, K1, … so each value in the test has its own key.
std::string KeyName(std::size_t i) {
  std::string key = "K";
  key += std::to_string(i);
  return key;
}

// The values have blanks at the ends, quotes, '=', brackets and a leading ';'. The writer has to
// store them so that the reader's trimming and quote stripping give each one back unchanged.
TEST(IniFile, EveryWrittenValueReadsBackAsItWas) {
  const std::string values[] = {
      "C:\\a b\\x.jpg", "/home/u/my clip.avi", " lead",          "trail\t", "\"quoted\"", "'x'", "",
      "a=b=c",          "[not a section]",     "; not a comment"};
  TTempFolder folder;
  TIniFile ini(folder / "a.ini");
  for (std::size_t i = 0; i < std::size(values); ++i) ini.WriteString("S", KeyName(i), values[i]);
  ini.UpdateFile();
  const TIniFile back(folder / "a.ini");
  for (std::size_t i = 0; i < std::size(values); ++i)
    EXPECT_EQ(back.ReadString("S", KeyName(i), "?"), values[i]) << i;
  // A line holds one value: a line break cannot smuggle in another key.
  ini.WriteString("S", "Name", "first\nInjected=1\r\nmore");
  // Read from the same object before any save: the pending value is cut at its first line break,
  // and the rest never becomes a key.
  EXPECT_EQ(ini.ReadString("S", "Name", "?"), "first");
  EXPECT_EQ(ini.ReadString("S", "Injected", "none"), "none");
}

// A carriage return without a line feed ends a value for the reader as for
// the writer, so a save and a read give back what was read first.
TEST(IniFile, LoneCarriageReturnsReadAsTheyAreWritten) {
  struct TCase {
    const char* Text;
    const char* Key;
    const char* Value;
  };
  // The cases are a lone CR inside a value, a CR ending a CR LF file, and a CR ending an LF file;
  // in each the value ends at the CR.
  const TCase cases[] = {{"[Conf]\nToFile=a\rb\n", "ToFile", "a"},
                         {"[Conf]\r\nWidth=800\r", "Width", "800"},
                         {"[Conf]\nWidth=800\r", "Width", "800"}};
  for (const TCase& c : cases) {
    TTempFolder folder;
    const std::string path = folder / "a.ini";
    WriteWholeFile(path, c.Text);
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Conf", c.Key, "?"), c.Value) << c.Text;
    // The value just read is written back, so a save followed by a fresh read must give the same
    // text.
    ini.WriteString("Conf", c.Key, ini.ReadString("Conf", c.Key, "?"));
    ini.WriteInteger("Conf", "Added", 1);
    ini.UpdateFile();
    const TIniFile back(path);
    EXPECT_EQ(back.ReadString("Conf", c.Key, "?"), c.Value) << c.Text;
    EXPECT_EQ(back.ReadInteger("Conf", "Added", 0), 1) << c.Text;
  }
}

// A 4 MiB value, a NUL inside a value, a line of NULs around '=' and a missing final line break.
// Reads must still work, and write-back must keep every original byte and only add the new key.
TEST(IniFile, HostileFilesReadWithoutHarmAndSurviveWriteBack) {
  TTempFolder folder;
  const std::string path = folder / "a.ini";
  // 4u << 20 is 4,194,304 bytes of 'x'.
  const std::string hugeLine(4u << 20, 'x');
  // The reader cuts the value of Nul at the NUL byte, giving "ab".
  std::string text = "[Conf]\nLong=" + hugeLine + "\nNul=ab";
  text += '\0';
  text += "cd\n";
  // The length 6 is passed because the literal holds NULs, which would end a plain C string at its
  // first byte.
  text += std::string("\0\0\0=\0\n", 6);
  text += "[Window]\nWidth=900";  // no line break at the end
  WriteWholeFile(path, text);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Conf", "Long", "").size(), hugeLine.size());
  EXPECT_EQ(ini.ReadString("Conf", "Nul", ""), "ab");
  EXPECT_EQ(ini.ReadInteger("Window", "Width", 0), 900);
  ini.WriteInteger("Window", "Height", 600);
  ini.UpdateFile();
  // The file's bytes come back unchanged. A line break is added after "Width=900" before Height,
  // with no blank line since Window already exists.
  EXPECT_EQ(ReadWholeFile(path), text + "\nHeight=600\n");
}

TEST(IniFile, TooLongFileIsNeitherReadNorReplaced) {
  TTempFolder folder;
  const std::string path = folder / "a.ini";
  // The header takes 18 bytes and the rest kMaxFileSize bytes, so the file is 18 bytes over the
  // limit.
  const std::string text = "[Conf]\nPriority=4\n" + std::string(TIniFile::kMaxFileSize, ';');
  WriteWholeFile(path, text);
  TIniFile ini(path);
  // The over-long file is not read at all, so even Priority=4 in its first lines gives the default
  // 2.
  EXPECT_EQ(ini.ReadInteger("Conf", "Priority", 2), 2);
  ini.WriteInteger("Conf", "Priority", 1);
  EXPECT_THROW(ini.UpdateFile(), EIniFileException);
  EXPECT_EQ(ReadWholeFile(path).size(), text.size());
}

// A named pipe in the settings file's place is not waited on: it reads as
// empty at once and is never replaced.
TEST(IniFile, NamedPipeReadsAsEmptyWithoutWaitingAndIsNotReplaced) {
  TTempFolder folder;
  const std::string path = folder / "Orvalo.ini";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // A reader that blocks in the open is let go by a writer after a while,
  // so the test fails instead of hanging.
  std::atomic<bool> done{false};
  // Waits in 100 ms steps, up to 100 of them or about 10 s. A non-blocking open for writing then
  // frees a reader stuck in open; with no reader it fails, hence the fd check.
  std::thread rescue([&] {
    for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done) return;
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  const auto start = std::chrono::steady_clock::now();
  TIniFile ini(path);
  const auto waited = std::chrono::steady_clock::now() - start;
  done = true;
  rescue.join();
  // The 5 s bound is below the rescue's 10 s, so an open that blocked and was later freed still
  // fails here.
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(ini.ReadInteger("Conf", "Priority", 2), 2);
  ini.WriteInteger("Conf", "Priority", 1);
  EXPECT_THROW(ini.UpdateFile(), EIniFileException);
  // After the refused update the path must still be a FIFO, not a regular file put in its place.
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(IniFile, FailedWriteNamesTheFileAndLeavesNoTrace) {
  TTempFolder folder;
  WriteWholeFile(folder / "plain", "a file, not a folder");
  // One parent folder does not exist and the other is a regular file, so writing fails for each.
  const std::string cases[] = {folder / "missing/Orvalo.ini", folder / "plain/Orvalo.ini"};
  for (const std::string& path : cases) {
    TIniFile ini(path);
    ini.WriteString("Conf", "FromFile", "x");
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "no error for " << path;
    } catch (const EIniFileException& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
  }
  // Only "plain" remains, so a failed write leaves no partial or temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A rewrite keeps the file's permission bits. A file with mode 0444 is not replaced, even inside a
// folder that allows new files.
TEST(IniFile, ReadOnlyFileIsNotReplacedAndModesAreKept) {
  TTempFolder folder;
  const std::string path = folder / "a.ini";
  WriteWholeFile(path, "[Conf]\nPriority=4\n");
  ::chmod(path.c_str(), 0640);
  TIniFile ini(path);
  ini.WriteInteger("Conf", "Priority", 1);
  ini.UpdateFile();
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A read-only mode binds an ordinary user (and root too).
  ::chmod(path.c_str(), 0444);
  // The lambda returns "" only for the expected exception with the expected message. Any other
  // message is returned, and no exception at all yields a note that the file was replaced.
  EXPECT_EQ(RunAsOrdinaryUser([&] {
              TIniFile again(path);
              again.WriteInteger("Conf", "Priority", 3);
              try {
                again.UpdateFile();
              } catch (const EIniFileException& e) {
                return e.what() == "Unable to write to " + path ? std::string() : std::string(e.what());
              }
              return std::string("a read-only file was replaced");
            }),
            "");
  // The content is still that of the first save; the refused write of 3 changed nothing.
  EXPECT_EQ(ReadWholeFile(path), "[Conf]\nPriority=1\n");
}

}  // namespace
