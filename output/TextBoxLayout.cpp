#include "output/TextBoxLayout.h"

#include <algorithm>
#include <cwctype>

namespace {

// A line's width may reach its limit by this much (ems): the screen and the saved file compute
// the same limit with different rounding, and a box fitted to its widest line has exactly it.
float Tolerance(float limit) { return 1e-3f + 1e-5f * std::abs(limit); }

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Punctuation that closes a phrase and never starts a line.
bool IsClosing(char32_t c) {
  static const std::u32string kClosing = U"，。、；：！？）」』】》〉〕〗〙〛…—·,.;:!?)]}%";
  return kClosing.find(c) != std::u32string::npos || c == 0xFF09 || c == 0xFF0C || c == 0xFF0E || c == 0xFF1A ||
         c == 0xFF1B || c == 0xFF1F || c == 0xFF01;
}

// Punctuation that opens a phrase and never ends a line.
bool IsOpening(char32_t c) {
  static const std::u32string kOpening = U"（「『【《〈〔〖〘〚([{“‘";
  return kOpening.find(c) != std::u32string::npos || c == 0xFF08;
}

// One character of a line: where it is in the text, its code point and width.
struct Unit {
  size_t at = 0, length = 1;
  char32_t code = 0;
  double width = 0;
  bool space = false;
};

// The text cut into its own lines of characters, each character measured once.
struct MeasuredText {
  std::vector<std::vector<Unit>> lines;
};

MeasuredText Measure(const std::wstring& text, const CharWidthEm& width) {
  MeasuredText out;
  out.lines.emplace_back();
  for (size_t i = 0; i < text.size();) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      out.lines.emplace_back();
      ++i;
      continue;
    }
    Unit u;
    u.at = i;
    u.code = static_cast<char32_t>(c);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      u.length = 2;
      u.code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
    }
    u.space = u.length == 1 && std::iswspace(c);
    u.width = width ? std::max(0.0f, width(text.substr(i, u.length))) : 0.5;
    out.lines.back().push_back(u);
    i += u.length;
  }
  return out;
}

double LineWidth(const std::vector<Unit>& line) {
  double w = 0;
  for (const Unit& u : line) w += u.width;
  return w;
}

double WidestLine(const MeasuredText& t) {
  double widest = 0;
  for (const auto& line : t.lines) widest = std::max(widest, LineWidth(line));
  return widest;
}

// Whether a line may start at character i (0 < i < size) of a line.
bool CanBreakBefore(const std::vector<Unit>& line, size_t i) {
  const Unit& before = line[i - 1];
  const Unit& here = line[i];
  if (here.space) return false;
  if (before.space) return true;
  if (IsClosing(here.code) || IsOpening(before.code)) return false;
  return IsWide(here.code) || IsWide(before.code);
}

// Calls piece(first, last) for every shown line of one own line: characters first .. last - 1.
template <typename Piece>
void BreakLine(const std::vector<Unit>& line, double limit, Piece piece) {
  const double room = limit + Tolerance(static_cast<float>(limit));
  size_t start = 0, lastBreak = 0;
  double x = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (i > start && CanBreakBefore(line, i)) lastBreak = i;
    const Unit& u = line[i];
    if (!u.space && i > start && x + u.width > room) {
      const size_t next = lastBreak > start ? lastBreak : i;
      piece(start, next);
      start = next;
      lastBreak = start;
      x = 0;
      for (size_t k = start; k < i; ++k) x += line[k].width;
      if (i > start && x + u.width > room) {  // the word carried over is itself too long
        piece(start, i);
        start = lastBreak = i;
        x = 0;
      }
    }
    x += u.width;
  }
  piece(start, line.size());
}

size_t CountShownLines(const MeasuredText& t, double limit) {
  size_t n = 0;
  for (const auto& line : t.lines) BreakLine(line, limit, [&](size_t, size_t) { ++n; });
  return n;
}

}  // namespace

float TextWidthEm(const std::wstring& text, const CharWidthEm& width) {
  return static_cast<float>(WidestLine(Measure(text, width)));
}

std::vector<std::wstring> TextBoxLines(const std::wstring& text, float boxWidthEm, const CharWidthEm& width) {
  const MeasuredText t = Measure(text, width);
  std::vector<std::wstring> out;
  const double limit = static_cast<double>(boxWidthEm) - kTextBoxRoomEm;
  for (const auto& line : t.lines) {
    BreakLine(line, limit, [&](size_t first, size_t last) {
      if (first >= last) {
        out.emplace_back();
        return;
      }
      const size_t from = line[first].at, to = line[last - 1].at + line[last - 1].length;
      out.push_back(text.substr(from, to - from));
    });
  }
  return out;
}

std::wstring TextBoxShownText(const std::wstring& text, float boxWidthEm, const CharWidthEm& width) {
  std::wstring shown;
  bool first = true;
  for (const std::wstring& line : TextBoxLines(text, boxWidthEm, width)) {
    if (!first) shown += L'\n';
    shown += line;
    first = false;
  }
  return shown;
}

TextBoxPlacement PlaceTextBox(const D2D1_RECT_F& page, float left, float top, float pixels, float minPixels,
                              const std::wstring& text, const CharWidthEm& width) {
  const float pageW = std::max(page.right - page.left, 0.0f), pageH = std::max(page.bottom - page.top, 0.0f);
  left = std::clamp(left, page.left, std::max(page.left, page.right));
  top = std::clamp(top, page.top, std::max(page.top, page.bottom));
  const MeasuredText measured = Measure(text, width);
  const double natural = WidestLine(text.empty() ? Measure(L"文本", width) : measured);

  // The box at size f; true when it fits on the page.
  auto at = [&](float f, TextBoxPlacement& out) {
    const float wanted = std::max(static_cast<float>(natural + kTextBoxRoomEm) * f, 2 * f);
    float boxW = wanted, boxL = left;
    if (wanted > page.right - left) {
      boxW = std::min({wanted, std::max(page.right - left, std::max(pageW / 3, 8 * f)), pageW});
      boxL = std::max(page.left, std::min(left, page.right - boxW));
    }
    auto height = [&] {
      const double limit = boxW / std::max(f, 1e-6f) - kTextBoxRoomEm;
      return static_cast<float>(CountShownLines(measured, limit)) * kTextBoxLineEm * f;
    };
    float h = height();
    if (h > pageH && boxW < std::min(wanted, pageW)) {
      boxW = std::min(wanted, pageW);
      boxL = std::max(page.left, std::min(left, page.right - boxW));
      h = height();
    }
    const float boxT = std::max(page.top, std::min(top, page.bottom - h));
    out.box = D2D1::RectF(boxL, boxT, boxL + boxW, boxT + h);
    out.pixels = f;
    return h <= pageH + Tolerance(pageH);
  };

  TextBoxPlacement placed;
  if (at(pixels, placed) || pixels <= minPixels) {
    placed.fits = placed.box.bottom <= page.bottom + Tolerance(pageH);
    return placed;
  }
  placed.shrunk = true;
  float lo = minPixels, hi = pixels;  // lo fits, hi does not
  TextBoxPlacement trial;
  if (!at(lo, trial)) {
    trial.shrunk = true;
    trial.fits = false;
    return trial;
  }
  placed = trial;
  for (int step = 0; step < 30 && hi - lo > 1e-3f * hi; ++step) {
    const float mid = (lo + hi) / 2;
    if (at(mid, trial)) {
      lo = mid;
      placed = trial;
    } else {
      hi = mid;
    }
  }
  placed.shrunk = true;
  placed.fits = true;
  return placed;
}
