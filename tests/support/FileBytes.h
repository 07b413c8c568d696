#pragma once
// Whole files as bytes, for the tests: a std::string by default, or any
// container of bytes that takes an iterator range.
#include <fstream>
#include <iterator>
#include <string>

// The bytes of the file at `path`; empty when it cannot be read.
template <class TBytes = std::string>
TBytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file at `path` with `bytes`.
template <class TBytes>
requires requires(const TBytes& b) { b.data() + b.size(); }
void WriteBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void WriteBytes(const std::string& path, const std::string& bytes) {
  WriteBytes<std::string>(path, bytes);
}
