#pragma once
// An INI file held in memory: read once when the object is made, changed by
// the Write functions, put on disk by UpdateFile. The text keeps its lines,
// comments, unknown keys and sections as they stand; only the values written
// change. No Qt and no locale: numbers are read and written in the "C" form.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// Raised by TIniFile::UpdateFile when the file cannot be written; what() is
// "Unable to write to <file name>".
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  // Files longer than this are not loaded (they read as empty) and are never
  // overwritten: UpdateFile refuses them rather than drop their contents.
  static constexpr std::size_t kMaxFileSize = 16u << 20;

  // Reads `fileName` whole. A missing file reads as empty; so does one that
  // cannot be read or is too long, and UpdateFile then refuses to replace it.
  // Never throws for file trouble.
  explicit TIniFile(std::string fileName);

  // The name given to the constructor.
  const std::string& FileName() const { return FFileName; }

  // The value of `key` in `section` (both matched without regard to ASCII
  // case; the first section and the first key of that name count). The value
  // is cut at a NUL byte, spaces and tabs around it are dropped, and a value
  // enclosed in a matching pair of single or double quotes loses them.
  // Returns `defaultValue` when the section or the key is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& defaultValue) const;

  // The value read as an integer: "0x"/"0X" followed by hex digits, or an
  // optional sign and decimal digits, the whole value and within int's range.
  // Anything else, or a missing key, gives `defaultValue`.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

  // The value read as an integer (default 1 or 0); any value but 0 is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Sets `key` in `section`: the first line of that key is replaced, a new
  // key goes after the last key of the section, a new section goes at the
  // end of the text. The value is cut at a line break or NUL byte (a line
  // holds one value); a value that would lose spaces at its ends or its
  // enclosing quotes on reading is written in double quotes, so every
  // written value reads back as it was. Changes only the text in memory.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Writes the integer in decimal, with a leading minus sign when negative.
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Writes "1" for true and "0" for false.
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // Puts the text on disk: a temporary file in the same folder, flushed and
  // renamed over the file, which keeps its permission bits. Throws
  // EIniFileException("Unable to write to <file name>") when the folder or a
  // read-only file refuses, or the file could not be loaded; the old file is
  // then left as it was.
  void UpdateFile();

  // The whole text as it would be written.
  const std::string& Text() const { return FText; }

 private:
  struct TSpan {
    std::size_t Begin = 0;
    std::size_t End = 0;
  };
  // Where a key's line and its value lie in FText.
  struct TKeyPlace {
    bool Found = false;
    TSpan Line;
    TSpan Value;
  };

  void Load();
  // Body of the first section named `section`, from the line after its
  // header to the next header; Found false when there is none.
  bool FindSection(std::string_view section, TSpan& body) const;
  TKeyPlace FindKey(TSpan body, std::string_view key) const;
  // End of the last key line of `body`, its line break included (or the
  // body's start when it has no key).
  std::size_t EndOfLastKey(TSpan body) const;
  const char* NewLine() const;

  std::string FFileName;
  std::string FText;
  bool FWritable = true;  // false when the file exists but was not loaded
};
