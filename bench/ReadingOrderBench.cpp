// Benchmark: reading order (OrderedSegments) of a dense page of about 5000 characters and of every
// page of a 100-page book, against the time PDFium takes on the worker to read the same characters
// (PageCharsSync), measured side by side in one run; and the copy of a whole typical page
// (GetOrderedText, as Ctrl+C runs it on the UI thread) against one frame at 60 Hz.
//
//   scripts/wine-run.sh build/bin/bench_reading_order.exe [book pages] [rounds]
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/OnWorker.h"
#include "engine/ReadingOrder.h"
#include "engine/Worker.h"
#include "support/TestPdfs.h"

HWND gMainWnd = nullptr;  // the benchmark has no window; nothing is posted

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Source MakeSource(int32_t id, const std::string& bytes, int32_t pageCount) {
  Source s;
  s.id = id;
  s.bytes = std::make_shared<const ByteVector>(bytes.begin(), bytes.end());
  s.displayName = L"bench";
  s.pageCount = pageCount;
  return s;
}

// 110 lines of 6.5 pt text, about 5000 characters that are not spaces, in two columns whose lines
// the content draws row by row across both, every other row first and then the rows between.
std::string MakeDensePdf() {
  TestPage page;
  const char* words = "lorem ipsum dolor sit amet consectetur adipiscing";
  for (int half = 0; half < 2; ++half) {
    for (int row = half; row < 55; row += 2) {
      double y = 770 - 13.5 * row;
      page.texts.push_back({30, y, 6.5, "L" + std::to_string(row) + " " + words});
      page.texts.push_back({310, y, 6.5, "R" + std::to_string(row) + " " + words});
    }
  }
  TestPdfOptions options;
  options.pages = {page};
  return MakeTestPdf(options);
}

struct Timing {
  double readMs = 0;   // PDFium reading the characters, over all pages
  double orderMs = 0;  // OrderedSegments over the same characters
  size_t chars = 0;
  size_t segments = 0;
};

// Best of `rounds` for each side, every page of the source.
Timing Measure(const Source& source, int rounds) {
  Timing best;
  for (int r = 0; r < rounds; ++r) {
    Timing t;
    for (int32_t i = 0; i < source.pageCount; ++i) {
      Clock::time_point start = Clock::now();
      std::vector<TextChar> chars = PageCharsSync(source, i);
      t.readMs += MsSince(start);
      start = Clock::now();
      std::vector<TextSeg> segs = OrderedSegments(chars, 0, static_cast<int32_t>(chars.size()) - 1);
      t.orderMs += MsSince(start);
      t.chars += chars.size();
      t.segments += segs.size();
    }
    if (r == 0 || t.readMs < best.readMs) best.readMs = t.readMs;
    if (r == 0 || t.orderMs < best.orderMs) best.orderMs = t.orderMs;
    best.chars = t.chars;
    best.segments = t.segments;
  }
  return best;
}

// The join of line pieces as a scan that starts again after every merge, for comparison.
void RestartingJoin(const std::vector<TextChar>& kept, std::vector<TextLine>& lines, float h) {
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t k = 0; k < lines.size() && !merged; ++k) {
      for (size_t l = 0; l < lines.size() && !merged; ++l) {
        if (k == l || !LineContinues(lines[k].box, lines[l].box, h)) continue;
        TextLine& line = lines[k];
        line.chars.insert(line.chars.end(), lines[l].chars.begin(), lines[l].chars.end());
        std::stable_sort(line.chars.begin(), line.chars.end(),
                         [&](int32_t a, int32_t b) { return kept[a].box.x0 < kept[b].box.x0; });
        const FloatRect& b = lines[l].box;
        line.box = FloatRect{std::min(line.box.x0, b.x0), std::min(line.box.y0, b.y0), std::max(line.box.x1, b.x1),
                             std::max(line.box.y1, b.y1)};
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(l));
        merged = true;
      }
    }
  }
}

void Report(const char* what, const Timing& t) {
  std::printf("%s: %zu characters, %zu segments; PDFium reads them in %.2f ms, reading order takes %.2f ms "
              "(ratio %.2f)\n",
              what, t.chars, t.segments, t.readMs, t.orderMs, t.orderMs / std::max(t.readMs, 0.001));
}

}  // namespace

int main(int argc, char** argv) {
  int bookPages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  StartWorker();

  Source dense = MakeSource(1, MakeDensePdf(), 1);
  Source book = MakeSource(2, MakeBookPdf(bookPages, "Bench"), bookPages);
  PageCharsSync(dense, 0);  // open both documents on the worker before timing
  PageCharsSync(book, 0);

  Timing d = Measure(dense, rounds);
  Report("dense page", d);
  Timing b = Measure(book, rounds);
  Report((std::to_string(bookPages) + "-page book").c_str(), b);

  // The most line pieces the join step takes: 750 lines of text, each drawn as two pieces, all
  // first pieces before all second ones (1500 lines before the join). Synthetic characters, so
  // there is no PDFium side; the scan that restarts after every merge is timed beside it.
  std::vector<TextChar> pieces;
  const float h = 0.001f;
  for (int half = 0; half < 2; ++half) {
    for (int line = 0; line < 750; ++line) {
      float y = 0.0012f * static_cast<float>(line);
      float x = 0.1f + half * 0.0305f;
      for (int c = 0; c < 50; ++c, x += 0.0006f)
        pieces.push_back(TextChar{static_cast<wchar_t>(L'a' + c % 26), FloatRect{x, y, x + 0.0005f, y + h}});
    }
  }
  std::vector<TextLine> lines = BuildTextLines(pieces, h);
  std::vector<TextLine> restarted = lines;
  Clock::time_point start = Clock::now();
  JoinLinePieces(pieces, lines, h);
  double joinMs = MsSince(start);
  start = Clock::now();
  RestartingJoin(pieces, restarted, h);
  double restartMs = MsSince(start);
  start = Clock::now();
  size_t pieceSegs = OrderedSegments(pieces, 0, static_cast<int32_t>(pieces.size()) - 1).size();
  double wholeMs = MsSince(start);
  std::printf("750 lines in 1500 pieces: join %.2f ms (the restarting scan %.0f ms, %s), whole reading order %.2f ms, "
              "%zu segments\n",
              joinMs, restartMs, lines.size() == restarted.size() ? "same lines" : "DIFFERENT LINES", wholeMs,
              pieceSegs);

  // The most lines the recursive split takes: 3000 evenly spaced lines, which it peels off one by
  // one (every gap is as wide as the first).
  std::vector<TextChar> rows;
  for (int line = 0; line < 3000; ++line) {
    float y = 0.0003f * static_cast<float>(line);
    for (int c = 0; c < 10; ++c) {
      float x = 0.1f + 0.0003f * static_cast<float>(c);
      rows.push_back(TextChar{static_cast<wchar_t>(L'a' + c), FloatRect{x, y, x + 0.00025f, y + 0.0002f}});
    }
  }
  start = Clock::now();
  size_t rowSegs = OrderedSegments(rows, 0, static_cast<int32_t>(rows.size()) - 1).size();
  std::printf("3000 evenly spaced lines: reading order takes %.2f ms, %zu segments\n", MsSince(start), rowSegs);

  // Ctrl+C over a whole typical page: the worst of the rounds against one 60 Hz frame.
  std::vector<TextChar> page = PageCharsSync(book, 0);
  double worst = 0;
  size_t length = 0;
  for (int r = 0; r < std::max(rounds, 10); ++r) {
    Clock::time_point start = Clock::now();
    std::wstring text = GetOrderedText(page, 0, static_cast<int32_t>(page.size()) - 1);
    worst = std::max(worst, MsSince(start));
    length = text.size();
  }
  const double frameMs = 1000.0 / 60;
  std::printf("copy of a whole page (%zu characters, %zu of text): worst %.3f ms of a %.1f ms frame%s\n", page.size(),
              length, worst, frameMs, worst <= frameMs ? "" : " - OVER BUDGET");

  StopWorker();
  bool produced = d.segments > 0 && b.segments > 0 && length > 0;
  if (!produced) std::printf("no text was ordered\n");
  return produced ? 0 : 1;
}
