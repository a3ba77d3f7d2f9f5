// Pages whose drawing expands without bound through things drawn inside things: a form that draws
// itself or another that draws it back, a chain of forms each drawing the next twice, a tiling
// pattern whose cell paints with the pattern itself, Type 3 fonts whose glyphs show the next font
// many times over. PDFium bounds none of this fan-out, and it parses every form a page draws when
// it loads the page, once for each time the form is drawn. The draws a page leads to are counted
// before PDFium sees the file (each stream looked at once for each way it is drawn, cycles caught),
// and the streams that carry the expansion are blanked in the copy PDFium reads, as oversized
// streams are (FindOversizedStreams): the page draws the rest.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/guards/Bounds.h"
#include "engine/guards/ContentResources.h"
#include "engine/guards/ContentTokens.h"
#include "engine/guards/PlainObjectText.h"

// One operation of content that matters to the expansion, runs of the same one counted together.
struct ContentCall {
  enum Kind : unsigned char {
    kDraw,  // Do: `name` in /XObject ("" when not known: any of them)
    kFont,  // Tf: `name` in /Font
    kFillPattern,  // scn with a name last: `name` in /Pattern
    kStrokePattern,  // SCN with a name last
    kFillPlain,  // a fill color that is no pattern
    kStrokePlain,  // a stroke color that is no pattern
    kPaint,  // paths filled or stroked, `count` of them
    kGlyphs,  // text shown: `count` character codes
    kSave,  // q
    kRestore,  // Q
    kBuild,  // what PDFium builds for the operators (OperatorWeight): `count` in bytes of content
    // of the same cost, `objects` page objects among it
    kBranch,  // an inline picture whose data's end is not known: the content after it is read
    // from each place PDFium may take it up, each reading after a kResume
    kResume,  // back to the state at the picture, for the next reading
    kEndBranch,  // the readings after the picture are done
  } kind;
  std::string name;
  uint64_t count = 1;
  uint64_t objects = 0;
};

// What PDFium builds while it parses content, as far as one operator at a time tells it: the
// points of the path being built, saved graphics states and marked-content levels as deep as they
// go. One for each content stream read as one.
struct ContentBuilding {
  uint64_t points = 0;     // of the path being built
  bool clipping = false;   // W or W* since the path began
  uint64_t saved = 0, deepestSaved = 0;
  uint64_t marks = 0;      // marked-content levels open
};

// What PDFium builds for one operator (Bounds.h: "What PDFium builds for each operator"), in bytes
// of content of the same cost, and the page objects among it.
struct OperatorCost {
  uint64_t weight = 0;
  uint64_t objects = 0;
};
OperatorCost OperatorWeight(ContentBuilding& building, const ContentOperation& operation);

// Whether content of `bytes` bytes that begins at most `markBegins` levels of marked content
// (CountMarkBegins) may weigh past `limit`: each byte as much as any byte of other operators
// weighs, each level begun as deep as all begun before it. When not, it need not be read to be
// weighed.
bool ContentMayWeighPast(uint64_t bytes, uint64_t markBegins, uint64_t limit);

// The calls the content makes, as PDFium's parser reads its operators (ReadContent). Where the
// content cannot be read with certainty past an inline picture (`certain` then set false), the
// rest is read from each place PDFium may take it up again (after each EI keyword), the costliest
// reading counted; past a few dozen such readings, every "Do" after the picture counts, under the plain
// name just before it or as one of unknown name.
std::vector<ContentCall> ContentCalls(const std::string& content, const ColorComponents& components = {},
                                      bool* certain = nullptr);
// The same, each call handed to `each` as it is read, so that content of millions of calls is
// never held as a list of them.
void ForEachContentCall(const std::string& content, const ColorComponents& components,
                        const std::function<void(const ContentCall&)>& each, bool* certain = nullptr);

struct ExpandingStreams {
  std::vector<QPDFObjectHandle> streams;  // to be blanked: forms, cells, glyphs, or a page's content
  std::vector<int32_t> pages;             // pages whose own content is among them (drawn blank)
  std::vector<int32_t> partPages;         // other pages that lead to one of them (drawn without it)
};

// Counts what each page (its content and its annotations' appearances) leads PDFium to draw, in
// bytes of content with kDrawCostBytes for each draw, and finds the streams that take it past
// `limit`: a stream whose drawing reaches itself again, and the innermost streams whose own
// expansion is past the limit; with those left out, a page still past it is itself blanked.
ExpandingStreams FindExpandingStreams(QPDF& pdf, uint64_t limit);
// The same for the given pages only, told by their place in the list; `betweenPages` is called
// before each page. With `plain`, an annotation whose text there shows no appearance is not built.
ExpandingStreams FindExpandingStreams(const std::vector<QPDFObjectHandle>& pages, uint64_t limit,
                                      const std::function<void()>& betweenPages = {},
                                      const PlainObjects* plain = nullptr);

// The forms the page's own content leads PDFium to draw, at every depth, as the walk counts them
// (at most cap + 1): never fewer than PDFium draws.
uint64_t PredictedFormDraws(QPDFObjectHandle page, uint64_t cap);

// The page objects the page's own content makes PDFium build (pictures and forms drawn, paths,
// text, shadings, inline pictures; not those inside forms): never fewer than PDFium builds.
uint64_t PredictedPageObjects(QPDFObjectHandle page);
