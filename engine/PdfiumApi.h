// Our own declarations of the PDFium C interface that Tessaro calls. pdfium.dll is loaded at
// start from the program's folder and every function is looked up into one table (gPdf), so a
// missing DLL or export is reported as text instead of failing at process load.
//
// Every function here is called from the PDFium worker thread only.
#pragma once

#include <windows.h>

#include <string>

extern "C" {

// The handle types point to structs that are never defined here, so they cannot be dereferenced,
// and since each has its own tag the compiler rejects a page where a document is expected.
// FPDF_LoadMemDocument64 does not copy its input: the bytes must stay in place and unchanged until
// FPDF_CloseDocument.
typedef struct fpdf_document_t__* FPDF_DOCUMENT;
// Null when FPDF_LoadPage fails. Each loaded page needs its own FPDF_ClosePage, before the
// document is closed.
typedef struct fpdf_page_t__* FPDF_PAGE;
// Released with FPDFBitmap_Destroy, which also applies to bitmaps returned by
// FPDFImageObj_GetBitmap and FPDFImageObj_GetRenderedBitmap. When FPDFBitmap_CreateEx was given
// first_scan, the pixels belong to the caller: they must outlive the bitmap and are not freed with
// it.
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
// Extracted text of one loaded page, closed with FPDFText_ClosePage before that page is closed.
// The character indexes taken by the FPDFText functions count within this object.
typedef struct fpdf_textpage_t__* FPDF_TEXTPAGE;
// A running search over one text page. FPDFText_FindNext must have succeeded before
// FPDFText_GetSchResultIndex and FPDFText_GetSchCount describe a match; FPDFText_FindClose ends
// the search.
typedef struct fpdf_schhandle_t__* FPDF_SCHHANDLE;
// Web addresses recognised in the page's text, which are not link annotations; those are reached
// through FPDF_LINK. The list is built from a text page and released with FPDFLink_CloseWebLinks.
typedef struct fpdf_pagelink_t__* FPDF_PAGELINK;
// A link annotation found by FPDFLink_Enumerate, whose start_pos carries the position from call to
// call and starts at 0. It is borrowed from the document, so nothing closes it.
typedef struct fpdf_link_t__* FPDF_LINK;
// Borrowed like a link. FPDFDest_GetDestPageIndex can answer -1 when the target page is not found,
// so check the index before using it.
typedef struct fpdf_dest_t__* FPDF_DEST;
// What a link or bookmark does when followed. Ask FPDFAction_GetType first: FPDFAction_GetDest and
// FPDFAction_GetURIPath apply to different kinds of action.
typedef struct fpdf_action_t__* FPDF_ACTION;
// One outline entry, borrowed from the document. Passing null to FPDFBookmark_GetFirstChild gives
// the first top-level entry. A damaged file can link entries in a circle, so a walk needs its own
// limit or a record of the entries visited.
typedef struct fpdf_bookmark_t__* FPDF_BOOKMARK;
// Unlike a link, an annotation handle from FPDFPage_GetAnnot is owned by the caller and goes back
// through FPDFPage_CloseAnnot, while its page is still loaded. FPDFPage_RemoveAnnot shifts the
// indexes of later annotations, so removing several is simplest from the highest index down.
typedef struct fpdf_annotation_t__* FPDF_ANNOTATION;
// The form environment of one document. It is ended with FPDFDOC_ExitFormFillEnvironment before
// the document is closed, and the FPDF_FORMFILLINFO given at its creation must live until then.
typedef struct fpdf_form_handle_t__* FPDF_FORMHANDLE;
// Belongs to its page and becomes invalid when the page is closed. A form object contains further
// objects, so a complete search descends with FPDFFormObj_CountObjects and FPDFFormObj_GetObject.
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;

// An int rather than a C++ bool, to keep the width of the C interface. Test for nonzero instead of
// comparing with 1.
typedef int FPDF_BOOL;
// 32 bits on Windows, in 64-bit programs too. As the colour of FPDFBitmap_FillRect it reads
// 0xAARRGGBB: 0xFFFFFFFF is opaque white and 0x00FFFFFF is fully transparent.
typedef unsigned long FPDF_DWORD;
// Zero-terminated bytes, used here for the password and for annotation dictionary keys.
typedef const char* FPDF_BYTESTRING;
// Zero-terminated UTF-16LE. On Windows wchar_t has the same size, but it is a different type, so a
// std::wstring needs a cast. Characters beyond U+FFFF take two units.
typedef const unsigned short* FPDF_WIDESTRING;
typedef int FPDF_ANNOTATION_SUBTYPE;
typedef int FPDF_FORMFIELDTYPE;

// PDFium reads this struct by offset, so the order and types of the fields must match its own. The
// version says how far it may read: with 2, as InitPdfiumLibrary sets it, m_pPlatform and
// m_RendererType are not considered.
struct FPDF_LIBRARY_CONFIG {
  int version;
  // A null-terminated list of font folders; null leaves PDFium with its default paths.
  const char** m_pUserFontPaths;
  void* m_pIsolate;
  unsigned int m_v8EmbedderSlot;
  void* m_pPlatform;
  int m_RendererType;
};

// In points of 1/72 inch, so an A4 page is about 595 by 842. FPDF_GetPageSizeByIndexF fills it
// without the page being loaded, which is much cheaper than FPDF_LoadPage for laying out a long
// document.
struct FS_SIZEF {
  float width;
  float height;
};

// Page coordinates, with y growing upwards: top is normally the larger value and the height is top
// - bottom, the reverse of a Windows RECT. The order of out-parameters differs between functions:
// FPDFText_GetCharBox takes left, right, bottom, top; FPDFText_GetRect takes left, top, right,
// bottom; FPDFPageObj_GetBounds takes left, bottom, right, top. As the types are equal, the
// compiler cannot notice a swap.
struct FS_RECTF {
  float left;
  float top;
  float right;
  float bottom;
};

// Maps x to a*x + c*y + e and y to b*x + d*y + f. With 2, 0, 0, 2, 10, 20 the point (1, 1) becomes
// (12, 22).
struct FS_MATRIX {
  float a, b, c, d, e, f;
};

// Four corners of one marked area, which may be slanted, so a bounding box needs the smallest and
// largest of all four. One annotation can have several, counted by
// FPDFAnnot_CountAttachmentPoints; text running over two lines usually has two.
struct FS_QUADPOINTSF {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

// Width and height are in pixels of the stored image, while the resolution follows from the size
// at which it is placed: 300 pixels across 72 points give 300 dpi. FPDFImageObj_GetImageMetadata
// needs the page to find bits_per_pixel and colorspace.
struct FPDF_IMAGEOBJ_METADATA {
  unsigned int width;
  unsigned int height;
  float horizontal_dpi;
  float vertical_dpi;
  unsigned int bits_per_pixel;
  int colorspace;
  int marked_content_id;
};

// The form-fill callbacks block. The program passes it zero-filled apart from the version, so
// only the size and the first field matter here (34 callbacks and fields follow in PDFium).
struct alignas(8) FPDF_FORMFILLINFO {
  int version;
  // In a 64-bit build the PDFium struct is 4 bytes of version, 4 of padding and 34 slots of 8
  // bytes, 280 in all. This array starts right after the version and covers the padding too, hence
  // 276. Zero bytes read as null pointers, so every callback counts as not supplied.
  unsigned char callbacks[276];
};
// 4 + 276 is 280, already a multiple of 8, so alignas(8) adds no tail padding. Changing the array
// or adding a field stops the build here.
static_assert(sizeof(FPDF_FORMFILLINFO) == 280, "PDFium's FPDF_FORMFILLINFO is 280 bytes");

// Asked between steps of a progressive render whether to pause; version 1.
struct IFSDK_PAUSE {
  int version;
  // Called on the rendering thread, so it should answer quickly. Nonzero makes the render return
  // kPdfRenderToBeContinued, and FPDF_RenderPage_Continue takes it up again.
  FPDF_BOOL (*NeedToPauseNow)(IFSDK_PAUSE* self);
  // PDFium hands this back untouched inside self. A plain function pointer cannot capture
  // anything, so this is how the callback reaches the state of its render.
  void* user;
};

// Writer passed to FPDF_SaveAsCopy; PDFium calls WriteBlock with the struct itself.
struct FPDF_FILEWRITE {
  int version;
  // Called repeatedly with consecutive blocks, which must be appended in that order; data is valid
  // during the call only. Return nonzero on success, as 0 makes the save fail. A struct that
  // begins with these fields can keep its own state behind them and cast self back.
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

}  // extern "C"

// Error codes of FPDF_GetLastError.
enum : unsigned long {
  // The enum has the return type of FPDF_GetLastError, so comparisons do not mix signs. Read the
  // code straight after a failed load, since a later call may replace it.
  kPdfErrSuccess = 0,
  kPdfErrUnknown = 1,
  kPdfErrFile = 2,
  kPdfErrFormat = 3,
  // The password is missing or wrong, so asking for one and loading again can succeed.
  kPdfErrPassword = 4,
  // The encryption scheme is not supported, so another password does not help.
  kPdfErrSecurity = 5,
  kPdfErrPage = 6,
};

// Bitmap formats and render flags.
enum : int {
  // The formats are alternatives, not bits to combine. They take 1, 3, 4 and 4 bytes per pixel in
  // this order, so 100 pixels need at least 100, 300, 400 and 400 bytes. Rows may be padded, so
  // step by FPDFBitmap_GetStride instead of the computed width.
  kPdfBitmapGray = 1,
  kPdfBitmapBGR = 2,
  // The fourth byte carries no alpha; do not read it as opacity.
  kPdfBitmapBGRx = 3,
  kPdfBitmapBGRA = 4,
  // From here on the values are bits to be joined with |; annotations and printing together give
  // 0x801. Without this bit annotations are not drawn.
  kPdfRenderAnnot = 0x01,
  // Smooths text for the colour stripes of a flat screen, which shows as coloured fringes once the
  // picture is scaled or printed.
  kPdfRenderLcdText = 0x02,
  kPdfRenderNoNativeText = 0x04,
  kPdfRenderGrayscale = 0x08,
  // Writes red first instead of blue, for consumers that expect RGB order.
  kPdfRenderReverseByteOrder = 0x10,
  kPdfRenderForPrinting = 0x800,
};

// Annotation subtypes (FPDFAnnot_GetSubtype).
enum : int {
  kAnnotLink = 2,
  // The visible part of a form field. One field may have several widgets, such as the buttons of a
  // radio group.
  kAnnotWidget = 20,
};

// FPDFPage_Flatten: its flag (what the page shows in print) and the result when the page had
// nothing to flatten.
enum : int {
  kFlattenForPrint = 1,
  // Not an error: the page is unchanged. FPDFPage_Flatten reports failure as 0 and success as 1,
  // so a plain test for nonzero accepts this result too.
  kFlattenNothingToDo = 2,
};

// States of a progressive render.
enum : int {
  kPdfRenderReady = 0,
  // Paused by NeedToPauseNow; the bitmap holds a partial picture, and both page and bitmap must
  // stay alive until the render is continued or closed.
  kPdfRenderToBeContinued = 1,
  // Finished, yet PDFium still keeps the render state with the page until FPDF_RenderPage_Close.
  kPdfRenderDone = 2,
  kPdfRenderFailed = 3,
};

// X(return type, name, parameter list)
#define TESSARO_PDFIUM_FUNCTIONS(X)                                                               \
  X(void, FPDF_InitLibraryWithConfig, (const FPDF_LIBRARY_CONFIG* config))                         \
  X(void, FPDF_DestroyLibrary, ())                                                                 \
  X(unsigned long, FPDF_GetLastError, ())                                                          \
  X(FPDF_DOCUMENT, FPDF_LoadMemDocument64, (const void* data, size_t size, FPDF_BYTESTRING pwd))  \
  X(void, FPDF_CloseDocument, (FPDF_DOCUMENT doc))                                                 \
  X(int, FPDF_GetPageCount, (FPDF_DOCUMENT doc))                                                   \
  X(FPDF_BOOL, FPDF_GetPageSizeByIndexF, (FPDF_DOCUMENT doc, int index, FS_SIZEF* size))           \
  X(FPDF_PAGE, FPDF_LoadPage, (FPDF_DOCUMENT doc, int index))                                      \
  X(void, FPDF_ClosePage, (FPDF_PAGE page))                                                        \
  X(float, FPDF_GetPageWidthF, (FPDF_PAGE page))                                                   \
  X(float, FPDF_GetPageHeightF, (FPDF_PAGE page))                                                  \
  X(int, FPDFPage_GetRotation, (FPDF_PAGE page))                                                   \
  X(FPDF_BITMAP, FPDFBitmap_CreateEx, (int w, int h, int format, void* first_scan, int stride))    \
  X(FPDF_BOOL, FPDFBitmap_FillRect,                                                                \
    (FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color))              \
  X(void*, FPDFBitmap_GetBuffer, (FPDF_BITMAP bitmap))                                             \
  X(int, FPDFBitmap_GetWidth, (FPDF_BITMAP bitmap))                                                \
  X(int, FPDFBitmap_GetHeight, (FPDF_BITMAP bitmap))                                               \
  X(int, FPDFBitmap_GetStride, (FPDF_BITMAP bitmap))                                               \
  X(void, FPDFBitmap_Destroy, (FPDF_BITMAP bitmap))                                                \
  X(int, FPDFBitmap_GetFormat, (FPDF_BITMAP bitmap))                                              \
  X(void, FPDF_RenderPageBitmap,                                                                   \
    (FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate, int flags))       \
  X(int, FPDF_RenderPageBitmap_Start,                                                              \
    (FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h, int rotate, int flags,        \
     IFSDK_PAUSE* pause))                                                                          \
  X(int, FPDF_RenderPage_Continue, (FPDF_PAGE page, IFSDK_PAUSE* pause))                           \
  X(void, FPDF_RenderPage_Close, (FPDF_PAGE page))                                                 \
  X(void, FPDF_RenderPage,                                                                         \
    (HDC dc, FPDF_PAGE page, int x, int y, int w, int h, int rotate, int flags))                   \
  X(FPDF_BOOL, FPDF_DeviceToPage,                                                                  \
    (FPDF_PAGE page, int sx, int sy, int w, int h, int rotate, int dx, int dy, double* px,         \
     double* py))                                                                                  \
  X(FPDF_BOOL, FPDF_PageToDevice,                                                                  \
    (FPDF_PAGE page, int sx, int sy, int w, int h, int rotate, double px, double py, int* dx,      \
     int* dy))                                                                                     \
  X(FPDF_FORMHANDLE, FPDFDOC_InitFormFillEnvironment, (FPDF_DOCUMENT doc, FPDF_FORMFILLINFO* info)) \
  X(void, FPDFDOC_ExitFormFillEnvironment, (FPDF_FORMHANDLE form))                                 \
  X(void, FORM_OnAfterLoadPage, (FPDF_PAGE page, FPDF_FORMHANDLE form))                            \
  X(void, FORM_OnBeforeClosePage, (FPDF_PAGE page, FPDF_FORMHANDLE form))                          \
  X(int, FPDF_GetFormType, (FPDF_DOCUMENT doc))                                                    \
  X(FPDF_BOOL, FORM_SetFocusedAnnot, (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot))                \
  X(FPDF_BOOL, FORM_ForceToKillFocus, (FPDF_FORMHANDLE form))                                      \
  X(FPDF_BOOL, FORM_SelectAllText, (FPDF_FORMHANDLE form, FPDF_PAGE page))                         \
  X(void, FORM_ReplaceSelection, (FPDF_FORMHANDLE form, FPDF_PAGE page, FPDF_WIDESTRING text))     \
  X(FPDF_BOOL, FORM_SetIndexSelected,                                                              \
    (FPDF_FORMHANDLE form, FPDF_PAGE page, int index, FPDF_BOOL selected))                         \
  X(void, FPDF_SetFormFieldHighlightColor, (FPDF_FORMHANDLE form, int field_type, unsigned long color)) \
  X(void, FPDF_SetFormFieldHighlightAlpha, (FPDF_FORMHANDLE form, unsigned char alpha))           \
  X(void, FPDF_FFLDraw,                                                                            \
    (FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int x, int y, int w, int h,         \
     int rotate, int flags))                                                                       \
  X(FPDF_TEXTPAGE, FPDFText_LoadPage, (FPDF_PAGE page))                                            \
  X(void, FPDFText_ClosePage, (FPDF_TEXTPAGE text))                                                \
  X(int, FPDFText_CountChars, (FPDF_TEXTPAGE text))                                                \
  X(unsigned int, FPDFText_GetUnicode, (FPDF_TEXTPAGE text, int index))                            \
  X(FPDF_BOOL, FPDFText_GetCharBox,                                                                \
    (FPDF_TEXTPAGE text, int index, double* left, double* right, double* bottom, double* top))     \
  X(FPDF_BOOL, FPDFText_GetLooseCharBox, (FPDF_TEXTPAGE text, int index, FS_RECTF* rect))          \
  X(int, FPDFText_CountRects, (FPDF_TEXTPAGE text, int start, int count))                          \
  X(FPDF_BOOL, FPDFText_GetRect,                                                                   \
    (FPDF_TEXTPAGE text, int index, double* left, double* top, double* right, double* bottom))     \
  X(int, FPDFText_GetText, (FPDF_TEXTPAGE text, int start, int count, unsigned short* result))     \
  X(FPDF_SCHHANDLE, FPDFText_FindStart,                                                            \
    (FPDF_TEXTPAGE text, FPDF_WIDESTRING what, unsigned long flags, int start))                    \
  X(FPDF_BOOL, FPDFText_FindNext, (FPDF_SCHHANDLE handle))                                         \
  X(int, FPDFText_GetSchResultIndex, (FPDF_SCHHANDLE handle))                                      \
  X(int, FPDFText_GetSchCount, (FPDF_SCHHANDLE handle))                                            \
  X(void, FPDFText_FindClose, (FPDF_SCHHANDLE handle))                                             \
  X(FPDF_BOOKMARK, FPDFBookmark_GetFirstChild, (FPDF_DOCUMENT doc, FPDF_BOOKMARK bookmark))       \
  X(FPDF_BOOKMARK, FPDFBookmark_GetNextSibling, (FPDF_DOCUMENT doc, FPDF_BOOKMARK bookmark))      \
  X(unsigned long, FPDFBookmark_GetTitle,                                                          \
    (FPDF_BOOKMARK bookmark, void* buffer, unsigned long buflen))                                  \
  X(FPDF_DEST, FPDFBookmark_GetDest, (FPDF_DOCUMENT doc, FPDF_BOOKMARK bookmark))                 \
  X(FPDF_ACTION, FPDFBookmark_GetAction, (FPDF_BOOKMARK bookmark))                                 \
  X(unsigned long, FPDFAction_GetType, (FPDF_ACTION action))                                       \
  X(FPDF_DEST, FPDFAction_GetDest, (FPDF_DOCUMENT doc, FPDF_ACTION action))                       \
  X(unsigned long, FPDFAction_GetURIPath,                                                          \
    (FPDF_DOCUMENT doc, FPDF_ACTION action, void* buffer, unsigned long buflen))                   \
  X(int, FPDFDest_GetDestPageIndex, (FPDF_DOCUMENT doc, FPDF_DEST dest))                          \
  X(FPDF_PAGELINK, FPDFLink_LoadWebLinks, (FPDF_TEXTPAGE text))                                    \
  X(int, FPDFLink_CountWebLinks, (FPDF_PAGELINK links))                                            \
  X(int, FPDFLink_GetURL,                                                                          \
    (FPDF_PAGELINK links, int index, unsigned short* buffer, int buflen))                          \
  X(int, FPDFLink_CountRects, (FPDF_PAGELINK links, int index))                                    \
  X(FPDF_BOOL, FPDFLink_GetRect,                                                                   \
    (FPDF_PAGELINK links, int index, int rect, double* left, double* top, double* right,           \
     double* bottom))                                                                              \
  X(void, FPDFLink_CloseWebLinks, (FPDF_PAGELINK links))                                           \
  X(FPDF_BOOL, FPDFLink_Enumerate, (FPDF_PAGE page, int* start_pos, FPDF_LINK* link))             \
  X(FPDF_BOOL, FPDFLink_GetAnnotRect, (FPDF_LINK link, FS_RECTF* rect))                            \
  X(FPDF_DEST, FPDFLink_GetDest, (FPDF_DOCUMENT doc, FPDF_LINK link))                             \
  X(FPDF_ACTION, FPDFLink_GetAction, (FPDF_LINK link))                                             \
  X(int, FPDFPage_GetAnnotCount, (FPDF_PAGE page))                                                 \
  X(FPDF_ANNOTATION, FPDFPage_GetAnnot, (FPDF_PAGE page, int index))                               \
  X(void, FPDFPage_CloseAnnot, (FPDF_ANNOTATION annot))                                            \
  X(FPDF_ANNOTATION_SUBTYPE, FPDFAnnot_GetSubtype, (FPDF_ANNOTATION annot))                        \
  X(FPDF_BOOL, FPDFAnnot_GetRect, (FPDF_ANNOTATION annot, FS_RECTF* rect))                         \
  X(FPDF_BOOL, FPDFAnnot_HasKey, (FPDF_ANNOTATION annot, FPDF_BYTESTRING key))                    \
  X(size_t, FPDFAnnot_CountAttachmentPoints, (FPDF_ANNOTATION annot))                              \
  X(FPDF_BOOL, FPDFAnnot_GetAttachmentPoints,                                                      \
    (FPDF_ANNOTATION annot, size_t index, FS_QUADPOINTSF* quad))                                   \
  X(FPDF_BOOL, FPDFPage_RemoveAnnot, (FPDF_PAGE page, int index))                                  \
  X(int, FPDFPage_GetAnnotIndex, (FPDF_PAGE page, FPDF_ANNOTATION annot))                          \
  X(unsigned long, FPDFAnnot_GetStringValue,                                                       \
    (FPDF_ANNOTATION annot, FPDF_BYTESTRING key, unsigned short* buffer, unsigned long buflen))    \
  X(int, FPDFAnnot_GetFlags, (FPDF_ANNOTATION annot))                                              \
  X(int, FPDFAnnot_GetFormFieldType, (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot))                \
  X(unsigned long, FPDFAnnot_GetFormFieldName,                                                     \
    (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, unsigned short* buffer, unsigned long buflen))   \
  X(unsigned long, FPDFAnnot_GetFormFieldValue,                                                    \
    (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, unsigned short* buffer, unsigned long buflen))   \
  X(int, FPDFAnnot_GetFormFieldFlags, (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot))               \
  X(unsigned long, FPDFAnnot_GetFormFieldExportValue,                                              \
    (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, unsigned short* buffer, unsigned long buflen))   \
  X(int, FPDFAnnot_GetOptionCount, (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot))                  \
  X(unsigned long, FPDFAnnot_GetOptionLabel,                                                       \
    (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, int index, unsigned short* buffer,               \
     unsigned long buflen))                                                                        \
  X(FPDF_BOOL, FPDFAnnot_IsOptionSelected,                                                         \
    (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, int index))                                      \
  X(FPDF_BOOL, FPDFAnnot_IsChecked, (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot))                 \
  X(FPDF_BOOL, FPDFAnnot_GetFontSize, (FPDF_FORMHANDLE form, FPDF_ANNOTATION annot, float* value)) \
  X(int, FPDFPage_Flatten, (FPDF_PAGE page, int flag))                                             \
  X(FPDF_BOOL, FPDF_SaveAsCopy, (FPDF_DOCUMENT doc, FPDF_FILEWRITE* writer, FPDF_DWORD flags))     \
  X(int, FPDFPage_CountObjects, (FPDF_PAGE page))                                                  \
  X(FPDF_PAGEOBJECT, FPDFPage_GetObject, (FPDF_PAGE page, int index))                              \
  X(int, FPDFPageObj_GetType, (FPDF_PAGEOBJECT object))                                            \
  X(FPDF_BOOL, FPDFPageObj_GetBounds,                                                              \
    (FPDF_PAGEOBJECT object, float* left, float* bottom, float* right, float* top))                \
  X(int, FPDFFormObj_CountObjects, (FPDF_PAGEOBJECT object))                                       \
  X(FPDF_PAGEOBJECT, FPDFFormObj_GetObject, (FPDF_PAGEOBJECT object, unsigned long index))         \
  X(unsigned long, FPDFImageObj_GetImageDataRaw,                                                   \
    (FPDF_PAGEOBJECT object, void* buffer, unsigned long buflen))                                  \
  X(unsigned long, FPDFImageObj_GetImageDataDecoded,                                               \
    (FPDF_PAGEOBJECT object, void* buffer, unsigned long buflen))                                  \
  X(int, FPDFImageObj_GetImageFilterCount, (FPDF_PAGEOBJECT object))                               \
  X(unsigned long, FPDFImageObj_GetImageFilter,                                                    \
    (FPDF_PAGEOBJECT object, int index, void* buffer, unsigned long buflen))                       \
  X(FPDF_BOOL, FPDFImageObj_GetImageMetadata,                                                      \
    (FPDF_PAGEOBJECT object, FPDF_PAGE page, FPDF_IMAGEOBJ_METADATA* metadata))                    \
  X(FPDF_BITMAP, FPDFImageObj_GetBitmap, (FPDF_PAGEOBJECT object))                                 \
  X(FPDF_BOOL, FPDFImageObj_GetImagePixelSize,                                                     \
    (FPDF_PAGEOBJECT object, unsigned int* width, unsigned int* height))                           \
  X(FPDF_BITMAP, FPDFImageObj_GetRenderedBitmap,                                                   \
    (FPDF_DOCUMENT doc, FPDF_PAGE page, FPDF_PAGEOBJECT object))

// Turns each entry of the list into a function pointer member, for example int(__cdecl*
// FPDF_GetPageCount)(FPDF_DOCUMENT doc) = nullptr. The parameter list stands in its own
// parentheses, so its commas do not split the macro argument. ResolveAll expands the same list, so
// a new entry is declared and looked up together, and a DLL lacking it is then refused.
#define TESSARO_PDFIUM_MEMBER(ret, name, params) ret(__cdecl* name) params = nullptr;

// The table of PDFium entry points, filled by LoadPdfium.
struct PdfiumApi {
  // Null means not loaded, which is what the load, initialise and unload functions test. The
  // struct has no destructor, so copying it is harmless and the DLL stays loaded until
  // UnloadPdfium.
  HMODULE module = nullptr;
  // Calling a member while module is null would jump through a null pointer; once LoadPdfiumModule
  // has succeeded, all of them are set.
  TESSARO_PDFIUM_FUNCTIONS(TESSARO_PDFIUM_MEMBER)
};

#undef TESSARO_PDFIUM_MEMBER

// One table for the whole process, without a lock: loading and unloading must not overlap with
// calls made through it.
extern PdfiumApi gPdf;

// Loads pdfium.dll (from the program's folder, or `dllPath`) and resolves every entry point
// without initialising the library; the worker thread loads it and initialises it
// (InitPdfiumLibrary) at its start and destroys it at its end, so that all of PDFium's work
// happens on that thread. On failure returns false with `error` naming the DLL or the missing
// function. Once loaded, a second call answers true at once.
bool LoadPdfiumModule(std::wstring& error, const std::wstring& dllPath = std::wstring());

// FPDF_InitLibraryWithConfig with configuration version 2 and everything else zero. Does nothing
// when the DLL is not loaded. A second call is harmless.
void InitPdfiumLibrary();

// LoadPdfiumModule followed by InitPdfiumLibrary, on the calling thread (tools and tests that
// call PDFium directly).
// Loads pdfium.dll from the folder of the running program (or `dllPath` when given), resolves
// every entry point and initialises the library once. On failure returns false with `error`
// naming the DLL or the missing function; the table is then left empty.
bool LoadPdfium(std::wstring& error, const std::wstring& dllPath = std::wstring());

// Shuts the library down and unloads the DLL. Safe to call when LoadPdfium failed.
void UnloadPdfium();

// The folder of the running executable, with a trailing backslash.
std::wstring GetProgramFolder();
