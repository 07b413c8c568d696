#include "IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "SafeFile.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = a[i], y = b[i];
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(x) != lower(y)) return false;
  }
  return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool IsQuoted(std::string_view s) { return s.size() >= 2 && IsQuote(s.front()) && s.front() == s.back(); }

// One line of `text` starting at `pos`: its content without the line break
// (LF or CRLF) and the position of the next line.
struct TLine {
  std::string_view Content;
  std::size_t Begin;
  std::size_t Next;
};

TLine LineAt(const std::string& text, std::size_t pos) {
  std::size_t nl = text.find('\n', pos);
  const std::size_t next = nl == std::string::npos ? text.size() : nl + 1;
  std::size_t end = nl == std::string::npos ? text.size() : nl;
  if (end > pos && text[end - 1] == '\r') --end;
  return {std::string_view(text).substr(pos, end - pos), pos, next};
}

// Whether the last line of `text` (which ends with a line break) is blank.
bool LastLineBlank(const std::string& text) {
  const std::size_t prev = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
  const std::size_t start = prev == std::string::npos ? 0 : prev + 1;
  return Trim(LineAt(text, start).Content).empty();
}

// The name of a section header line ("[Name]", blanks allowed around), or
// false when the line is no header.
bool HeaderName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  const std::size_t close = line.find(']');
  name = Trim(line.substr(0, close));
  return true;
}

// Splits a "key=value" line; comments, blank lines and lines without a key
// are no key lines.
bool KeyLine(std::string_view line, std::string_view& key, std::size_t& valueOffset) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#' || trimmed.front() == '[')
    return false;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(line.substr(0, eq));
  valueOffset = eq + 1;
  return !key.empty();
}

// Decimal with an optional sign, or "0x" hex; the whole text, within int.
bool ParseInteger(std::string_view s, int& result) {
  int base = 10;
  bool signAllowed = true;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
    signAllowed = false;
  } else if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    signAllowed = false;
  }
  if (s.empty() || s[0] == '+' || (s[0] == '-' && !signAllowed)) return false;
  long long value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  if (error != std::errc() || end != s.data() + s.size()) return false;
  if (value < INT_MIN || value > INT_MAX) return false;
  result = static_cast<int>(value);
  return true;
}

// The part of `value` a line can hold, quoted when reading would otherwise
// strip its outer blanks or quotes.
std::string StorableValue(std::string_view value) {
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  const bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuoted(value));
  std::string result;
  result.reserve(value.size() + 2);
  if (quote) result += '"';
  result += value;
  if (quote) result += '"';
  return result;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) { Load(); }

// A missing file is an empty one. Any other trouble (no read access, a
// folder by that name, a file too long) also reads as empty, but marks the
// file as one that must not be replaced.
void TIniFile::Load() {
  // Opened without waiting and looked at before reading: a named pipe (or
  // any other file that is not a regular one) in the settings file's place
  // would block the start-up. It reads as empty and is never replaced.
  const int fd = ::open(FFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    FWritable = errno == ENOENT;
    return;
  }
  struct stat info {};
  std::FILE* f = nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (f = ::fdopen(fd, "rb")) == nullptr) {
    ::close(fd);
    FWritable = false;
    return;
  }
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
  std::string text;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    if (text.size() + got > kMaxFileSize) {
      FWritable = false;
      return;
    }
    text.append(buffer, got);
  }
  if (std::ferror(f)) {
    FWritable = false;
    return;
  }
  FText = std::move(text);
}

bool TIniFile::FindSection(std::string_view section, TSpan& body) const {
  std::size_t pos = 0;
  bool inside = false;
  while (pos < FText.size()) {
    const TLine line = LineAt(FText, pos);
    std::string_view name;
    if (HeaderName(line.Content, name)) {
      if (inside) {
        body.End = line.Begin;
        return true;
      }
      if (SameName(name, section)) {
        inside = true;
        body.Begin = line.Next;
      }
    }
    pos = line.Next;
  }
  body.End = FText.size();
  return inside;
}

TIniFile::TKeyPlace TIniFile::FindKey(TSpan body, std::string_view key) const {
  for (std::size_t pos = body.Begin; pos < body.End;) {
    const TLine line = LineAt(FText, pos);
    std::string_view name;
    std::size_t valueOffset = 0;
    if (KeyLine(line.Content, name, valueOffset) && SameName(name, key)) {
      const std::size_t end = line.Begin + line.Content.size();
      return {true, {line.Begin, end}, {line.Begin + valueOffset, end}};
    }
    pos = line.Next;
  }
  return {};
}

std::size_t TIniFile::EndOfLastKey(TSpan body) const {
  std::size_t result = body.Begin;
  for (std::size_t pos = body.Begin; pos < body.End;) {
    const TLine line = LineAt(FText, pos);
    std::string_view name;
    std::size_t valueOffset = 0;
    if (KeyLine(line.Content, name, valueOffset)) result = line.Next;
    pos = line.Next;
  }
  return result;
}

// The text's own line break: CRLF when its first line ends so, else LF.
const char* TIniFile::NewLine() const {
  const std::size_t nl = FText.find('\n');
  return nl != std::string::npos && nl > 0 && FText[nl - 1] == '\r' ? "\r\n" : "\n";
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 const std::string& defaultValue) const {
  TSpan body;
  if (!FindSection(section, body)) return defaultValue;
  const TKeyPlace place = FindKey(body, key);
  if (!place.Found) return defaultValue;
  std::string_view value(FText.data() + place.Value.Begin, place.Value.End - place.Value.Begin);
  // A value ends at a NUL or at a carriage return, as the writer cuts it,
  // so what is read is what a save writes back.
  value = Trim(value.substr(0, value.find_first_of(std::string_view("\r\0", 2))));
  if (IsQuoted(value)) value = value.substr(1, value.size() - 2);
  return std::string(value);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::string text = ReadString(section, key, std::string());
  int value = 0;
  return ParseInteger(text, value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string nl = NewLine();
  std::string line(key);
  (line += '=') += StorableValue(value);
  TSpan body;
  if (!FindSection(section, body)) {
    // A new section goes at the end, after a blank line when text precedes.
    if (!FText.empty() && FText.back() != '\n') FText += nl;
    if (!FText.empty() && !LastLineBlank(FText)) FText += nl;
    ((((FText += '[') += section) += ']') += nl) += line;
    FText += nl;
    return;
  }
  const TKeyPlace place = FindKey(body, key);
  if (place.Found) {
    FText.replace(place.Line.Begin, place.Line.End - place.Line.Begin, line);
    return;
  }
  std::size_t at = EndOfLastKey(body);
  if (at > 0 && FText[at - 1] == '\r') {  // the last line ends in a lone CR
    FText.insert(at, "\n");
    at += 1;
  } else if (at > 0 && FText[at - 1] != '\n') {  // the last line had no line break
    FText.insert(at, nl);
    at += nl.size();
  }
  FText.insert(at, line + nl);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  WriteString(section, key, std::string_view(digits, result.ptr - digits));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() {
  const EIniFileException failure("Unable to write to " + FFileName);
  if (!FWritable) throw failure;
  // The safe file refuses a file the user may not write and keeps the
  // replaced file's permission bits.
  try {
    TSafeFile file(FFileName);
    if (!FText.empty() && std::fwrite(FText.data(), 1, FText.size(), file.Stream()) != FText.size())
      throw failure;
    file.Commit();
  } catch (const std::runtime_error&) {
    throw failure;
  }
}
