// Every bound the program sets on what a file may make it do: read, decode, hold, walk or draw. The
// program's whole process has 1.5 GB of memory to work in; a bound on memory is what that budget
// leaves for the part it bounds, from what PDFium, qpdf or the decoders were measured to take for
// it. A bound on time keeps a file from holding a thread for minutes. Beside each bound: its
// number, what it guards, and the measured cost or the reason it comes from.
//
// The limits inside a reader of the guards (the byte scan's nesting and the values it keeps, an
// inline picture's dictionary text) stay beside their code: past them nothing is refused or left
// out, the file only goes to the slower full check.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Files ----

// The largest file the program reads: 2 GiB.
constexpr int64_t kMaxFileBytes = 2147483648LL;

// ---- A PDF's streams, by what they decode to (StreamLimits, StreamBoundScan, InlinePictures) ----

// Decoded size beyond which a page's content stream is not read. PDFium holds about 12.4 bytes for
// each byte of dense content while it draws it (line segments: 64 MB of them peak at 790 MB), so
// 96 MB take about 1.2 GB, which with the rest of the program stays within its 1.5 GB.
constexpr uint64_t kMaxPageContentBytes = 96ull * 1024 * 1024;
// Decoded size beyond which the document's metadata (which no page needs) is not read.
constexpr uint64_t kMaxMetadataBytes = 16ull * 1024 * 1024;

// Decoded size beyond which no stream is read, even a picture whose size says it holds that much
// (readers decode a picture's data only as far as its size; other readers of the same stream
// decode it whole).
constexpr uint64_t kMaxPictureBytes = 512ull * 1024 * 1024;

// What a JPEG picture that readers hold whole while they decode it (a progressive one) may hold in
// coefficients (JpegWalk: two bytes a sample at each component's sampling). Drawing such a page
// takes PDFium about those bytes and a few percent more (the rows it draws from them are made as
// they are needed), beside the rest of the program with pages drawn at the largest size the view
// asks for (under 500 MB) and the file's bytes: 896 MB leaves room within 1.5 GB for a photo file
// of 128 MB. A 16000 x 12000 photo with its colour at half size each way holds 576 MB.
constexpr uint64_t kMaxHeldJpegBytes = 896ull << 20;

// The samples of an inline JPEG picture the content reader decodes to find where its data ends
// (PDFium decodes it whole for that, row by row, when it reads the content). Inline pictures are
// small; at 16 million samples (a 2364 x 2364 colour picture, 1.6 MB of data) the reader takes
// 27 ms to find the end, PDFium alone 23 ms to load the page (bench_inline_jpeg_end, medians of 5
// under Wine). A larger one is read as one whose end is not known (the content after it read from
// each EI), and so are those after four times as many samples in one content (about 110 ms): the
// pictures of a real page hold far fewer, and a page of thousands of pictures declaring millions of
// samples on a few bytes each is not decoded thousands of times.
constexpr uint64_t kMaxInlineJpegEndSamples = 16ull << 20;
constexpr uint64_t kMaxInlineJpegEndSamplesTotal = 4 * kMaxInlineJpegEndSamples;

// A deflate stream inflates to at most about 1032 times its length; a little more for safety.
constexpr uint64_t kMaxFlateRatio = 1100;

// Under any filter a reader decodes there (flate, LZW, run-length), an inline picture's data gives
// at most this many times its own size (LZW's ceiling, the highest, with room). Content that
// decodes to at most limit / kMaxInlineRatio bytes cannot hold a picture past the limit.
constexpr uint64_t kMaxInlineRatio = 2800;

// Decoders running at once (an LZW picture takes two, one for each early change) before the watch
// gives up on the content: in real content no picture begins inside the data of another.
constexpr size_t kMaxInlineDecodersAtOnce = 8;

// Object streams and cross-reference streams are inflated one at a time, each to at most
// kMaxPackedStream, and all of them together to at most kMaxPackedTotal; beyond either the file is
// a compressed bomb (readers inflate such a stream whole to read any object it holds or names),
// far past what any real one holds.
constexpr size_t kMaxPackedStream = 128u << 20;
constexpr uint64_t kMaxPackedTotal = 512ull << 20;

// Decoded size past which a save writes a stream as stored: no stream the window draws is larger.
constexpr uint64_t kMaxRewrittenStreamBytes = kMaxPageContentBytes;

// ---- A PDF's structure ----

// What one object may declare, in values as DeclaredValues counts them (each item of an array, each
// key of a dictionary and its value, a reference one); an object stream counts one more for each
// object its header lists, as qpdf builds every object of the stream once one of them is read. An
// object, or a stream's objects, past it are made null for every reader (ObjectWeights).
// PDFium and qpdf build each value of an object they read whole: measured under Wine with
// bench/ObjectCostBench.cpp (one object of a million, private bytes, the same in three rounds): an
// array's item PDFium 53 B and qpdf 286 B; a dictionary's key with its value PDFium 153 B and qpdf
// 596 B (about 300 B a value); an object stream's entry PDFium 93 B (its offset and
// cross-reference row) and qpdf 534 B with its one value. Natively (pypdfium2, qpdf 11.3) the same
// array takes 52 B and 265 B an item. Two million values take qpdf about 600 MB and PDFium at most
// 160 MB (a million keys), which with the rest of the program (under 480 MB) stay within its 1.5 GB;
// a save cuts a picture's /Decode array of two million numbers within its budget (kMaxDecodeItems).
// A page's /Annots of 55 million numbers took the program to 3.2 GB. The largest objects of the
// corpus' manuals hold 5,600 values (a font's widths), a flat page tree of 100,000 pages 100,000.
constexpr uint64_t kMaxObjectValues = 1u << 21;
// Objects each within that bound add up: eight of two million values each (a page's eight
// highlights, eight arrays under the catalog, the /Annots of eight pages) took the program to
// 5.1 GB on opening. Every object of more than kLargeObjectValues values counts against
// kMaxObjectValues with the others as large, and the heaviest are made null until the rest fit.
// Honest objects that large are few in a file: a flat page tree's /Kids and the page labels of
// 100,000 pages hold 100,000 and 200,000 values.
constexpr uint64_t kLargeObjectValues = 1u << 15;
// A page's annotations are built together by PDFium as it loads the page, however small each: 600
// highlights of 32,000 values on one page (19 million values in 218 KB of file) took PDFium alone
// 1.9 GB natively (about 100 B a value) and the program 2.2 GB. Every object a page's /Annots
// lists counts toward this, and the heaviest are made null until the rest fit; two million values
// cost what one object of that size does (kMaxObjectValues).
constexpr uint64_t kMaxPageAnnotationValues = kMaxObjectValues;

// Deeper page trees are not read with qpdf, which reads the tree recursively, one stack frame per
// level (thousands of levels would overflow the thread's stack). Real files are a few levels deep;
// the PDF engine itself stops at 1024.
constexpr int kMaxPageTreeDepth = 256;

// The objects looked at for the first page alone, so that it is drawn while the rest of the file
// is looked at (FindOversizedStreams with `later`). No bound against anything: past it, the whole
// file is looked at first, as for a first page that cannot be drawn as it is.
constexpr size_t kMaxFirstPageObjects = 20000;

// More /Encrypt entries than incremental updates ever write, or more distinct dictionaries: the
// file is refused rather than searched again and again.
constexpr int kMaxEncryptKeys = 64;
constexpr int kMaxEncryptObjects = 8;

// A save's walks through form field trees stop this deep (both the /Kids walk and the /Parent
// climb of the form values it writes).
constexpr int kMaxFieldTreeDepth = 32;
// The name trees a save carries over from a catalog nest no deeper than this; deeper (or looping)
// branches are not read.
constexpr int kMaxNameTreeDepth = 32;

// Steps a save takes at most along one page's /Parent chain for the attributes the page inherits
// as the window shows them; a longer chain is taken as ending there.
constexpr int kMaxParentChainSteps = 1 << 20;

// ---- Saves ----

// A save holds about 650 bytes for each value its pages reach (objects, array items and dictionary
// entries, each object counted once per source) while it reads, copies and writes them, with the
// source's opening: a page drawn from 445,000 small objects, 1.34 million of these in a 9 MB file,
// took 876 MB; 495,000 took 973 MB; one array of 1.2 million numbers 704 MB; a document of 60,000
// pages, 1.02 million, 430 MB.
constexpr uint64_t kSavedValueBytes = 650;

// What one page of a save may reach. Honest pages reach a few hundred to a few thousand values
// (the pages of TeX manuals 550 to 750 on average, counting what they share once); a hostile page
// drawn from a million small objects reaches three million. 1.35 million take under 900 MB, which
// beside the rest of the program (under 480 MB with a page drawn at the largest size the view asks
// for) keeps within its 1.5 GB. A save with a page that is drawn from more is refused; data of a
// page that no reader draws from is left out instead.
constexpr uint64_t kMaxSavedPageValues = 1350000;

// The pages of one save all together may reach what the machine's free memory holds at
// kSavedValueBytes each (a merge of two manuals of 2,832 pages reaches 2.13 million and took
// 1,154 MB, qpdf's own merge 1,438 MB; twelve of 4,204 pages 2.32 million, 1,190 MB against
// qpdf's 1,722 MB), keeping this much of it free for the rest of the program, which may draw a
// page at the largest size while the save runs (under 480 MB), and for the system. On a machine
// with less free they may still reach what one page may (the program's own budget for a save).
constexpr uint64_t kSaveMemoryKeptFree = 512ull << 20;

// The items of a picture's /Decode array a save keeps: readers read two for each of at most 32
// color components, and the rest is never drawn, while a file may hold millions of them (qpdf holds
// about 600 bytes for each as a save copies and writes it).
constexpr int kMaxDecodeItems = 64;
// What a save holds for each file it takes pages from, beside what the pages reach: qpdf's record
// of each source document it copied from, which stays with the output until it is written (the
// source's own document is closed as soon as its last page is in), or the picture page made from a
// picture file. Measured with one-page files of 3.7 KB (bench_save_memory sources and pasted): 12.3
// KB each for 20,000 (245 MB), 13 KB for 8,000, 17.6 KB for 2,000, 27 KB each while their documents
// stay open (a file with a form); a picture page 12.9 KB (20,000 small pictures pasted into the
// program, 257 MB more while saving). Twenty thousand files pasted at once cost 320 MB at this.
constexpr uint64_t kSavedSourceBytes = 16u << 10;

// What a save holds for each value (counted as for kSavedValueBytes) of the named destinations,
// page labels and attachments it carries from a file's catalog: the save reads those trees whole
// to weigh them and keeps what it read until the output is written. Measured with two-page files
// of 100,000 to 200,000 small leaf entries (bench_save_memory names): weighing alone took 253 bytes
// a value of named destinations (2,047 bytes each, 8.1 values) and 292 of page labels (1,776 each,
// 6.1 values); the whole save of the file 355 bytes a value written in place, 390 merged with
// another file (2.9 and 3.2 KB a named destination) and 312 for page labels.
constexpr uint64_t kSavedCatalogValueBytes = 400;

// What one file's catalog parts may reach in a save: the memory one page may take
// (kMaxSavedPageValues at kSavedValueBytes, under 900 MB), so that with the rest of the program
// the save stays within its 1.5 GB. About 270,000 named destinations, or 360,000 page labels; real
// manuals hold tens of thousands (source3's 1,611 pages 49,345, pgfmanual's 1,321 pages 11,633), a
// hostile file millions in a few megabytes (1.5 million took a save past 3 GB). Several files of a
// merge each may reach this much; all together they share the save's budget with the pages.
constexpr uint64_t kMaxSavedCatalogValues = kMaxSavedPageValues * kSavedValueBytes / kSavedCatalogValueBytes;

// ---- Drawing that expands through forms, patterns and Type 3 glyphs (DrawExpansion) ----

// What one draw of a form, a pattern's cell or a Type 3 glyph costs PDFium, as bytes of content of
// the same cost. Measured with PDFium alone: a page that draws a form of one filled rectangle
// 100,000 times takes 518 MB more while it is drawn, and 1 s (5.3 KB and 10 us a draw); content
// takes about 12.4 bytes for each of its bytes (above), so a draw weighs as 430 bytes of
// content. Each draw also reads the drawn stream's content again. A page may lead to as much as a
// page's own content may hold (kMaxPageContentBytes, 96 MB: about 1.2 GB drawn): 230,000 draws of
// empty forms, fewer of larger ones. (Pictures drawn with Do are not counted: 100,000 of them take
// PDFium 22 MB, no more than the content that draws them.)
constexpr uint64_t kDrawCostBytes = 430;

// The graphics states the expansion check keeps saved (q) at once, each a few numbers: no real
// content nests deeper, and a content of millions of q costs the check no more memory than this.
constexpr size_t kMaxSavedDrawStates = 4096;

// The annotations of a page whose appearances the expansion check looks at. More than a page's
// annotations are ever drawn (kMaxDrawnPageAnnots: past that, the page is drawn without them), so
// every appearance PDFium may draw is looked at.
constexpr size_t kMaxAnnotsLooked = 100000;
// ---- What PDFium builds for each operator of content (DrawExpansion: OperatorWeight) ----
//
// A few bytes of content make PDFium build far more: a page object for each picture drawn, shading
// painted, path painted or text shown, the points of each path, a copy of the graphics state for
// each level saved. Content is weighed by what PDFium builds for its operators, beside its own
// bytes, and a page (or a form, a pattern's cell, a glyph) whose weight passes
// kMaxPageContentBytes is left out as a page of too much content is. Each figure: what PDFium
// alone (bench_draw_cost `ops`, then `draw ... plain`) holds more for each operator after
// FPDF_LoadPage and a draw at 1024 pixels, the larger of its private bytes and its working set,
// between pages of 250,000 and 1,000,000 of them (medians of 3 rounds; the same figures within 5%
// in pypdfium2's PDFium natively), under Wine with the shipped pdfium.dll. Weights are in bytes of
// content of the same cost: PDFium holds about 12 bytes for each byte of content it draws (above).
constexpr uint64_t kHeldPerContentByte = 12;
constexpr uint64_t AsContentBytes(uint64_t held) { return (held + kHeldPerContentByte - 1) / kHeldPerContentByte; }
// A picture drawn with Do (an image object; a form's draw adds kDrawCostBytes): 188 bytes each
// (19 million "/a Do" of a 1 x 1 picture, 96 MB of content, took PDFium past 3 GB).
constexpr uint64_t kPictureDrawWeight = AsContentBytes(188);
// A path painted: its object with a graphics state of its own, 360 bytes beside its points
// ("0.5 g 0 0 1 1 re f" 570 bytes, "0.5 w ... re S" 426, "1 0 0 1 0 0 cm ... re f" 379,
// "0 0 1 1 re f" alone 366). Each point of a path, held while it is built, again in its object
// and in what draws it: 42 bytes on a rectangle ("0 0 1 1 re" 211 bytes; 8.5 million of them in
// one path took 1.75 GB), up to 53 on a curve ("1 1 2 2 3 3 c" 109 to 160 bytes). A path added
// to the clip is held again there, taken as a path painted.
constexpr uint64_t kPageObjectWeight = AsContentBytes(360);
constexpr uint64_t kPathPointWeight = AsContentBytes(160 / 3);
constexpr uint64_t kClipPathWeight = kPageObjectWeight;
// Text shown (Tj, TJ, ' and "): its text object, taken as a path's ("/F 1 Tf (a)'", a text state
// of its own each, 404 bytes; "(a)'" alone 250); each item of a TJ array, a string or a number
// ("[(a)1(a)1...]": 69 bytes an item, 4 million of them 550 MB); and each character shown, at
// what a byte of content costs.
constexpr uint64_t kTextObjectWeight = kPageObjectWeight;
constexpr uint64_t kTextItemWeight = AsContentBytes(69);
constexpr uint64_t kTextCharWeight = 1;
// An inline picture (BI ... EI): its image object, its picture and the dictionary and stream it is
// read into: 1,532 bytes ("BI /W 1 /H 1 /BPC 8 /CS /G ID x EI"; a million of them 1.46 GB and 26
// to 34 s).
constexpr uint64_t kInlinePictureWeight = AsContentBytes(1532);
// A shading painted with sh: its object, 187 bytes; but above all its time: each takes PDFium 30
// to 130 us to paint where the clip is a point (a million of them 74 to 129 s) and 60 to 120 ms
// across a Letter page at 1024 pixels (1,000 of them 58 to 119 s; 22 to 38 s in pypdfium2's
// PDFium natively). A shading weighs so that 100,000 of the smallest fill a page's bound: a page
// of them draws in a few seconds, as a page of the largest mesh does (kMaxMeshDrawMicros).
constexpr uint64_t kShadingWeight = 1000;
// Each graphics state saved with q, as deep as they go: 169 bytes.
constexpr uint64_t kSavedStateWeight = AsContentBytes(169);
// Each marked-content level begun (BMC, BDC) copies the levels it is inside: 14 to 19 bytes for
// each of them (4,000 levels one inside another took 107 MB, 20,000 took 1.85 GB and 26 s). The
// copy lasts as long as the page where something is drawn inside the level, and what is drawn
// shares it: 2,000 levels deep, 20,000 more levels with a rectangle each kept 409 MB (10 bytes
// for each level copied), 20,000 rectangles in one level 23 MB, and a BDC's property dictionary
// costs no more than a BMC (pypdfium2's PDFium natively, loaded and drawn at 1024 pixels; 4,000
// and 8,000 levels peaked at 106 and 396 MB, 12.4 to 13 bytes a level copied). So content weighs
// as the sum of the depths its levels begin at, whatever is drawn inside them, and even content
// far shorter than kMaxPlainContentBytes is read to be weighed where it may begin thousands of
// levels (ContentMayWeighPast): about 9,800 one inside another fill a page's bound.
constexpr uint64_t kMarkLevelWeight = AsContentBytes(19);
// The most any byte of content weighs: an inline picture written in as few bytes as it can be
// ("BI ID x EI", 10 bytes for 128), or "q" over and over (2 bytes for 15). Content of no more
// bytes than kMaxPlainContentBytes cannot weigh past the page's bound, whatever operators it holds
// (marked content aside: its cost grows with the square of its depth, and content that may begin
// many levels is read whatever its length), and need not be read.
constexpr uint64_t kMaxWeightPerContentByte = 16;
constexpr uint64_t kMaxPlainContentBytes = kMaxPageContentBytes / kMaxWeightPerContentByte;

// ---- What pictures and shadings declare (DeclaredCosts): measured with PDFium alone drawing a
// Letter page at 1024 pixels on its long side, under Wine ----

// A JPEG 2000 picture: its decoder holds every sample of every component as a 32-bit number, with
// its tile buffers beside them (1,024 components of 1000 x 1000 in 100 tiles peaked at 5,074 MB:
// about 5 bytes a sample), and coding parameters for each component of each tile before it decodes
// anything (16,384 components in 100 tiles of a 50 KB header took 2,053 MB: about 1,300 bytes
// each). A picture is drawn when that stays within what a progressive JPEG may hold (896 MB); a
// 4000 x 3000 colour picture costs about 180 MB.
constexpr uint64_t kJpxBytesPerSample = 5;
constexpr uint64_t kJpxBytesPerTileComponent = 1300;
constexpr uint64_t kMaxJpxDecodeBytes = 896ull << 20;

// A picture used as another's soft mask (/SMask) or stencil (/Mask) is held whole, one byte a
// pixel, whatever size the picture it masks is drawn at: a 40000 x 40000 mask of a 10 x 10 picture
// peaked at 1,544 MB, a 6000 x 4000 one at 38 MB; with its data blanked or cut short, the same
// (the size is taken from the dictionary). A mask of up to 896 Mi pixels is drawn.
constexpr uint64_t kMaxMaskPixels = 896ull << 20;

// A mesh shading's drawing time: each piece costs a fixed part and a part that grows with the
// area it covers. Measured: 20,000 small triangles 25 ms (about 1.25 us each), 2,000 triangles
// each spanning the page 1,579 ms (0.8 ms a page's area); 5,000 patches of a tenth of the page
// across 1,272 ms (0.25 ms each), 500 patches each covering the page 985 ms (about 2 ms). Areas are
// counted as parts of the square the shading's /Decode coordinates span.
constexpr uint64_t kMeshTriangleMicros = 2;
constexpr uint64_t kMeshTriangleAreaMicros = 800;  // for each whole square covered
constexpr uint64_t kMeshPatchMicros = 250;
constexpr uint64_t kMeshPatchAreaMicros = 1750;
// A mesh is drawn when it takes at most 4 s at 1024 pixels (a page drawn larger takes longer in
// proportion to its area): 1,000,000 patches would take over 4 minutes, a design tool's mesh of a
// few thousand patches about a second.
constexpr uint64_t kMaxMeshDrawMicros = 4'000'000;
// A mesh's data is read up to this size; more data than this holds more pieces than the bound
// allows whatever their sizes (a piece is at most about 200 bytes).
constexpr uint64_t kMaxMeshDataBytes = 64ull << 20;

// ---- Forms (FormSize) ----

// How large a document's form is, counted before PDFium builds its form environment: PDFium files
// every field of the form's list in its field tree at once, in time that grows with the square of
// the fields side by side (measured under Wine on flat forms: 3,000 fields 0.65 s, 9,000 6.1 s,
// 12,000 11 s, 24,000 104 s; the memory, about 5 KB a field, is small beside it). A form beyond the
// bound cannot be filled; it is drawn from a copy without that list, where PDFium files only the
// widgets of each page it draws (40 pages of 300 fields: 20 to 200 ms a page).
//
// Forms with more fields than this (counting every node of the field tree) are shown only: at
// most about 8 s to file them before the first page draws.
constexpr size_t kMaxDocumentFormFields = 10000;

// A form of more fields than this is not drawn at all: the copy PDFium reads to draw it is made by
// qpdf, which holds every field of the file a second time while it writes it (100,000 fields of
// one page took the program's peak to 816 MB).
constexpr size_t kMaxShownFormFields = 50000;

// ---- What is read from a page and a document through PDFium ----

// Only the first this many annotations of a page are read as marks, and a page that lists more has
// no widget read and no form layer drawn: PDFium's form layer files every widget of the page in
// its field tree, whose time grows with the square of the fields side by side in it (3,000 take
// 0.65 s under Wine, 6,000 3.5 s, 12,000 11 s).
constexpr int kMaxPageAnnots = 5000;
// PDFium's annotation layer draws every annotation of the page at each draw, and the appearances
// it makes for those without one stay with the document: about 6 KB and 0.2 ms (0.1 ms once made)
// per annotation (squares: 6,000 on a page take 36 MB and 1.1 s, 20,000 take 110 MB and 6.5 s,
// 100,000 take 550 MB and 23 s). A page's annotations may take a twelfth of the program's 1.5 GB
// (20,000 of them), a document's a third (80,000); a page past either is drawn without them.
constexpr int kMaxDrawnPageAnnots = 20000;
constexpr uint64_t kMaxDrawnDocAnnots = 80000;

// No cost was measured for the following; each keeps what one page or document hands the window
// to a fixed number, so that a file cannot make it hold an unbounded list:
// - the widgets of a page read as fields to fill on screen;
constexpr size_t kMaxFormFields = 2000;
// - the choices read of one list or combo box;
constexpr int kMaxFieldOptions = 500;
// - the link annotations of a page read as links;
constexpr size_t kMaxLinkAnnots = 1000;
// - the addresses written as text on a page taken as links, and the rectangles read of each;
constexpr int kMaxWebLinks = 500;
constexpr int kMaxWebLinkRects = 16;
// - the length of a link's address (a longer one is not read);
constexpr unsigned long kMaxUriBytes = 4096;
// - the hits of a search found on one page;
constexpr size_t kMaxSearchHits = 2000;
// - the bookmarks read (more are left out) and the levels of them read.
constexpr size_t kMaxOutlineItems = 3000;
constexpr int32_t kMaxOutlineDepth = 8;

// ---- Pictures (ImageHeader, JpegSegments, PngChunks) ----

// A size an image may declare: each side, and the pixels in all.
struct ImageSizeLimit {
  uint32_t maxSide;
  uint64_t maxPixels;
};

// Pictures opened as pages: a side of a very long panorama, and a little over the largest camera
// sensors (decoded at 4 bytes a pixel, 480 MB).
constexpr ImageSizeLimit kPageImageLimit{32768, 120000000};
// Stamp pictures (signatures, photos of signatures): held whole as device bitmaps, at most 64 MB.
constexpr ImageSizeLimit kStampImageLimit{8192, 16777216};
// The file of a stamp picture, in a stored record or on disk.
constexpr size_t kMaxStampPictureBytes = 32u * 1024 * 1024;
// On screen a stamp is drawn from a copy of at most 4 million pixels (16 MB; 4096 x 1024 of the
// largest stamp, more than a page is wide at any zoom on today's screens), and the copies of the
// stamps shown are kept up to 64 million pixels (256 MB), the least recently drawn given up first.
// Kept at their own size and for as long as the window was open, twelve distinct stamps of 8192 x
// 2048 held 1.2 GB and 48 went past 3 GB.
constexpr uint64_t kMaxStampScreenPixels = 4u * 1024 * 1024;
constexpr uint64_t kMaxStampScreenCachePixels = 64u * 1024 * 1024;

// Pictures larger than a page are opened scaled down to kPageImageLimit, read from the decoder a
// band of rows at a time. The decoders still hold the whole picture at its own depth while it is
// read (Wine's for as long as the decoder lives), so what they are handed is bounded by the memory
// the program may take, 1.5 GB in all: the rest of the program, with a page drawn at the largest
// size the view asks for, takes under 480 MB, which leaves kMaxDecodedImageBytes for the decoded
// picture and the file's bytes together. A 20000 x 16000 scan in RGB decodes to 960 MB, an A0
// sheet at 600 dpi in grey to 558 MB.
constexpr uint64_t kMaxDecodedImageBytes = 1024ull * 1024 * 1024;
constexpr uint32_t kMaxDecodableSide = 65535;

// A picture file saved as a PDF page is read from its decoder a band of rows of about this many
// bytes (at 4 bytes a pixel) at a time, and each band is re-encoded (JPEG, HEIF, WebP pictures) or
// deflated (any other) as it comes: the decoder holds the whole picture at its own depth however
// it is read (bounded with the file by kMaxDecodedImageBytes when it opens), and beside it the save
// holds a band and what is encoded so far, never the picture flattened. Measured under Wine with
// bench_image_page (3 rounds each, the same every round within 6 MB): a 16-bit RGBA PNG of 10900 x
// 10900, the decoder alone 936 MB, the save 941-943 MB; a CMYK JPEG of 15800 x 15800, 971 and
// 979-985 MB; the whole program opening, drawing, saving and reopening either peaks at 1254 and
// 1310 MB. Their flat copies, made whole beside the decoder, took these saves to 2.2 and 4.0 GB
// (native Pillow saving the same files as PDF: 924 MB and 1.88 GB).
constexpr uint64_t kSavedPictureBandBytes = 8ull << 20;

// Directories of a TIFF file's chain looked at for a loop (the pages of a fax archive or a scanned
// book; the program shows the first). Decoders are handed the first directory alone, so a longer
// chain costs them nothing; the walk keeps no memory per directory and takes about 0.1 s for a
// million: past them it stops and the file opens.
constexpr size_t kMaxTiffDirectories = 1000000;

// Scans a progressive JPEG may hold: each costs the decoder a pass over the whole picture, so a
// file of thousands of tiny scans takes minutes to decode. Real encoders write at most a few dozen.
constexpr size_t kMaxJpegScans = 300;

// Images whose pixels are decoded to be written out (every encoding but JPEG) larger than this are
// left out: the PDF engine would hold their decoded pixels whole, several times over.
constexpr uint64_t kMaxExtractedImagePixels = 120000000;

// The decoded samples of a picture a compressing save re-encodes; a larger one is left as it is.
constexpr uint64_t kMaxRecompressedSampleBytes = 256ull * 1024 * 1024;

// ---- The program's own marks stored in a file (MarkupRecord) ----

// What a stored record may hold to be read back as a mark. A record beyond any of these is not
// read: its annotation stays a plain one, drawn by the PDF engine. Each is well beyond what a mark
// holds in real use (a note of a few pages; an ink stroke keeps a point per 1.2 thousandths of the
// page, so 5000 points are several page widths of pen travel; a highlight keeps a rectangle per
// line), and small enough that drawing the mark, which happens on every frame, stays cheap.
constexpr size_t kMaxMarkTextChars = 5000;
constexpr size_t kMaxMarkTextLines = 1000;
constexpr size_t kMaxMarkPoints = 5000;
constexpr size_t kMaxMarkRects = 500;
// The picture field is the base64 of at most kMaxStampPictureBytes; the picture itself must
// decode within kStampImageLimit.
constexpr size_t kMaxRecordPictureChars = (kMaxStampPictureBytes + 2) / 3 * 4;
// The whole record, checked before it is read: the fields above at their largest (the text
// escaped, each point as "x,y;" of two long numbers) and the short fields.
constexpr size_t kMaxRecordChars = kMaxRecordPictureChars + 2 * kMaxMarkTextChars + 64 * kMaxMarkPoints + 4096;

// ---- The long image (LongImage) ----

// The JPEG encoder writes at most 65,500 rows, so a part of a long image is at most that tall, and
// a page taller than that at the long image's 1242 pixels across (about 52.7 times as tall as it is
// wide) cannot go into one: it is refused from its size before anything is drawn. Drawing it first
// took 4,968 bytes a row, twice (a page 200 points wide and 14,400 tall took 1.8 GB before the
// encoder refused it; one 1 point wide asked for 89 GB). A long image is written as it is drawn,
// so apart from that the run holds at most a part's rows drawn (30,000, 149 MB) whatever the number
// of pages: 60 Letter pages held 598 MB while a part's pages were kept and copied whole, and hold
// under 96 MB now.
constexpr uint64_t kMaxLongImagePageRows = 65500;

// The PDF an image export draws its pages from (page images, the long image) is opened afresh
// after every this many pages: PDFium keeps what it read for each page it drew for as long as the
// document is open, about 12 KB a page of a manual's page repeated by qpdf (3,000 such pages grew
// the long image's run by 35 MB; 100,000 would hold 1.2 GB, beside the rest, for the hours the
// run takes). Opened again it costs one read of the file.
constexpr int kExportPagesPerOpen = 1000;
