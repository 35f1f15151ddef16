// Chinese captions are drawn with glyphs, not boxes, in the faces the window uses: the main
// dialog's font and the system's message-box and title-bar fonts, with the prefix's font
// links as a Chinese Windows has them (tests/win32/wine_env.sh: wine_font_link). A face that
// lacks a character draws the same box for every one; so every Chinese character of the
// window's captions and boxes is drawn alone, as the dialog draws text (ExtTextOutW, which
// follows the links), and the pictures must all have ink and all differ from each other and
// from the picture of a character no font has.
// The templates first: <windows.h> defines IDOK and its kin as macros.
#include "res/dialogs.h"
#include "res/texts.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/text.h"

namespace {

constexpr int kCell = 48;

// The distinct characters above U+2E7F (CJK and beyond) of the window's Chinese texts.
std::vector<wchar_t> ChineseCharacters() {
  std::wstring all;
  for (const texts::SControlCaption& row : texts::ControlCaptions())
    if (row.pszChinese != nullptr) all += platform::win32::Widen(row.pszChinese);
  for (int c = 0; c <= static_cast<int>(texts::Caption::Notify); ++c)
    if (const char* t = texts::CaptionText(static_cast<texts::Caption>(c), 1)) all += platform::win32::Widen(t);
  for (int m = 0; m <= static_cast<int>(texts::Message::WaitingForAdapter); ++m)
    if (const char* t = texts::MessageText(static_cast<texts::Message>(m), 1)) all += platform::win32::Widen(t);
  std::set<wchar_t> seen;
  std::vector<wchar_t> out;
  for (wchar_t ch : all)
    if (ch >= 0x2E80 && seen.insert(ch).second) out.push_back(ch);
  return out;
}

// The character drawn alone in black on white with the font: one bit per pixel, inked or not.
std::vector<bool> Picture(const LOGFONTW& face, wchar_t ch) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = kCell;
  bi.bmiHeader.biHeight = -kCell;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  LOGFONTW lf = face;
  lf.lfHeight = -(kCell * 3 / 4);
  lf.lfWidth = 0;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  RECT r{0, 0, kCell, kCell};
  ExtTextOutW(dc, 2, 2, ETO_OPAQUE, &r, &ch, 1, nullptr);
  GdiFlush();
  std::vector<bool> picture(kCell * kCell);
  const auto* px = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < kCell * kCell; ++i) picture[i] = (px[i] & 0xFFFFFFu) != 0xFFFFFFu;
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(font);
  DeleteObject(bmp);
  DeleteDC(dc);
  return picture;
}

LOGFONTW Named(const std::string& face) {
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  const std::wstring w = platform::win32::Widen(face);
  wcsncpy(lf.lfFaceName, w.c_str(), LF_FACESIZE - 1);
  return lf;
}

struct Face {
  std::string what;
  LOGFONTW font;
};

std::vector<Face> WindowFaces() {
  std::vector<Face> faces{{"dialog font " + std::string(res::WorkDialogTemplate().fontFace), Named(res::WorkDialogTemplate().fontFace)},
                          {"MS Shell Dlg", Named("MS Shell Dlg")}};
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
    faces.push_back({"message-box font " + platform::win32::Narrow(m.lfMessageFont.lfFaceName), m.lfMessageFont});
    faces.push_back({"title-bar font " + platform::win32::Narrow(m.lfCaptionFont.lfFaceName), m.lfCaptionFont});
  }
  return faces;
}

TEST(ChineseGlyphs, EveryCharacterOfTheWindowsChineseTextsHasItsOwnGlyph) {
  const std::vector<wchar_t> chars = ChineseCharacters();
  ASSERT_GE(chars.size(), 20u) << "the window's Chinese texts";
  for (const Face& f : WindowFaces()) {
    // U+E000 (private use): no font has it; what is drawn for it is the face's box.
    const std::vector<bool> box = Picture(f.font, 0xE000);
    std::set<std::vector<bool>> pictures;
    std::size_t boxes = 0, blank = 0;
    for (wchar_t ch : chars) {
      const std::vector<bool> p = Picture(f.font, ch);
      if (p == box) ++boxes;
      bool ink = false;
      for (bool b : p) ink = ink || b;
      if (!ink) ++blank;
      pictures.insert(p);
    }
    EXPECT_EQ(boxes, 0u) << f.what << ": characters drawn as the box";
    EXPECT_EQ(blank, 0u) << f.what << ": characters drawn as nothing";
    EXPECT_EQ(pictures.size(), chars.size()) << f.what << ": " << chars.size() << " characters, only "
                                             << pictures.size() << " different pictures";
  }
}

}  // namespace
