// PDFs holding one object that declares far more than its bytes: what a reader builds of it grows
// with the values it declares, not with the file.
#pragma once

#include <cstdint>
#include <string>

// Where MakeHeavyObjectPdf puts its object, object 4 of the file.
enum class HeavyObject {
  PageAnnots,         // the page's /Annots: an array of `values` numbers
  CatalogArray,       // the catalog's optional content groups (/OCProperties /OCGs): an array of numbers
  CatalogDictionary,  // the catalog's named destinations (/Dests): a dictionary of `values` / 2 keys
  // The page's /Annots an empty array, packed in an object stream with `values` / 2 - 1 small
  // objects beside it (with `packed` only).
  ObjectStreamEntries,
  // The page's one annotation: an ink mark whose /InkList holds one stroke of about `values`
  // numbers, or a highlight whose /QuadPoints hold them.
  InkAnnotation,
  HighlightAnnotation,
};

// A one-page Letter PDF ("Page 1") with that object. `packed`: the object in a compressed object
// stream (the page with it, except for ObjectStreamEntries), named through a cross-reference
// stream; otherwise everything written plainly with a cross-reference table.
std::string MakeHeavyObjectPdf(HeavyObject kind, uint64_t values, bool packed);

// A one-page Letter PDF of two layers, "Shown" (a blue square on the left) and "Hidden" (a red
// square on the right, off in the default configuration), whose list of content groups
// (/OCProperties /OCGs) names both and then `values` - 2 numbers.
std::string MakeHeavyLayersPdf(uint64_t values);

// Where the chain of MakeObjectChainPdf starts.
enum class ChainStart {
  Catalog,  // an entry of the catalog that no reader knows (/Chain)
  Page,     // the page's one annotation, whose /N names the next object
};

// A one-page Letter PDF ("Page 1") that reaches `objects` small dictionaries, each naming the next
// by /N, packed `perStream` to a compressed object stream and named through a cross-reference
// stream: tens of bytes of file for each object, while each reader that reaches them builds every
// one.
std::string MakeObjectChainPdf(ChainStart start, uint64_t objects, uint64_t perStream);

// Large objects each within what one object may declare, spread so that they add up: `pieces` of
// them, each declaring about `each` values in a compressed object stream of its own.
enum class SpreadObjects {
  Highlights,     // one page's highlight annotations, their /QuadPoints
  Inks,           // one page's ink annotations, their /InkList
  CatalogArrays,  // arrays the catalog's optional content lists
  PagesOfAnnots,  // the /Annots of as many pages, each an array of numbers
};
std::string MakeSpreadObjectsPdf(SpreadObjects kind, int pieces, uint64_t each);
