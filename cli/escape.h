// Text taken from a file (a version string, anything else a file holds) as the command line
// writes it: a control character in it would move the cursor, end the line early or start a
// terminal's escape sequence, so each is written as an escape instead. The window shows the
// same text as it is.
#pragma once

#include <string>
#include <string_view>

// "\n", "\r" and "\t" for those three; "\xHH" (two lower-case hex digits) for every other
// control character (0x00-0x1F) and DEL (0x7F); "\\" for a backslash, so that an escape read
// back is never ambiguous. Every other byte, UTF-8 and the Chinese code page included, as it
// is.
inline std::string EscapeFileText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  return out;
}
