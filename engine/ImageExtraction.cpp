/*
 * Walks the objects of a PDF page, going down into forms, and saves the pictures it meets as
 * numbered files. ExtractImagesSync moves the call to the worker and finds or loads the document;
 * ExtractPageImages then opens the page and sends its objects through VisitObject to VisitImage.
 * From there a plain JPEG stream goes to disk as it is, while other pictures are decoded and pass
 * through ConvertBitmapToBgra into WritePngRows band by band. The set of keys and the running
 * number belong to the caller, so duplicates and numbering carry over from one page to the next.
 */
#include "engine/ImageExtraction.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/FileHelpers.h"
#include "engine/guards/Bounds.h"
#include "engine/OnWorker.h"
#include "engine/PageServices.h"
#include "engine/WorkerDoc.h"

namespace {

// Values that FPDFPageObj_GetType returns; VisitObject passes over objects of other types.
const int kObjectImage = 3;
const int kObjectForm = 5;

template <typename T>
void ReleaseCom(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

// A stream whose single filter is DCTDecode is a complete JPEG file once taken raw. With a second
// filter around it the raw bytes would still be encoded, so the count must be exactly 1.
bool IsOnlyDctFilter(FPDF_PAGEOBJECT object) {
  if (gPdf.FPDFImageObj_GetImageFilterCount(object) != 1) return false;
  char name[32] = {};
  unsigned long length = gPdf.FPDFImageObj_GetImageFilter(object, 0, name, sizeof(name));
  // The length includes the closing zero (10 for "DCTDecode"); a name longer than the buffer is
  // not delivered, so it counts as no match.
  if (length == 0 || length > sizeof(name)) return false;
  name[sizeof(name) - 1] = '\0';
  return std::strcmp(name, "DCTDecode") == 0;
}

// State of one page's walk, handed down the recursion. The references reach the caller's objects
// and must outlive the run; `written` and `tally` start at zero for each page.
struct ExtractRun {
  IWICImagingFactory* wic;
  const std::wstring& folder;
  const std::wstring& stem;
  std::set<uint64_t>& seen;
  int32_t& counter;
  int written = 0;
  ExtractTally tally;
};

// Rows of 32-bit BGRA converted and handed to the PNG encoder at a time.
constexpr size_t kPngBandBytes = 8u * 1024 * 1024;

// How the writing of one picture ended.
enum class PictureFile { Written, NoPixels, NotWritten };

// Writes the decoded pixels of an image object as PNG, a band of rows at a time. NoPixels when
// the picture cannot be decoded; NotWritten when the file could not take it (nothing is left).
PictureFile WriteDecodedImage(ExtractRun& run, FPDF_PAGEOBJECT object, const std::wstring& path) {
  FPDF_BITMAP bitmap = gPdf.FPDFImageObj_GetBitmap(object);
  if (!bitmap) return PictureFile::NoPixels;
  // Stays NoPixels when the bitmap has no buffer or no usable size, so such a picture is passed
  // over without stopping the run.
  PictureFile result = PictureFile::NoPixels;
  const auto* buffer = static_cast<const uint8_t*>(gPdf.FPDFBitmap_GetBuffer(bitmap));
  const int width = gPdf.FPDFBitmap_GetWidth(bitmap);
  const int height = gPdf.FPDFBitmap_GetHeight(bitmap);
  const int stride = gPdf.FPDFBitmap_GetStride(bitmap);
  const int format = gPdf.FPDFBitmap_GetFormat(bitmap);
  if (buffer && width > 0 && height > 0 && stride > 0) {
    // At 2000 pixels across a row takes 8000 bytes, so a band holds 8388608 / 8000 = 1048 rows. A
    // row wider than the whole band would give 0, hence the minimum of 1.
    const int bandRows = static_cast<int>(std::max<size_t>(1, kPngBandBytes / (static_cast<size_t>(width) * 4)));
    std::vector<uint8_t> band;
    // WritePngRows returns false both for a failed conversion and for a failed write; this flag
    // tells them apart, since only the second stops the run.
    bool pixelsFailed = false;
    bool ok = WritePngRows(run.wic, static_cast<uint32_t>(width), static_cast<uint32_t>(height), path,
                           static_cast<uint32_t>(bandRows), [&](uint32_t first, uint32_t count, const uint8_t*& rows) {
                             // PDFium allocates stride x height bytes for a bitmap it made.
                             const uint8_t* start = buffer + static_cast<size_t>(stride) * first;
                             if (!ConvertBitmapToBgra(start, static_cast<size_t>(stride) * count, stride, width,
                                                      static_cast<int>(count), format, band)) {
                               pixelsFailed = true;
                               return false;
                             }
                             // `band` is refilled for the next rows, so the pointer holds only
                             // until the next call; WritePngRows hands it to the encoder before
                             // asking again.
                             rows = band.data();
                             return true;
                           });
    result = ok ? PictureFile::Written : pixelsFailed ? PictureFile::NoPixels : PictureFile::NotWritten;
  }
  gPdf.FPDFBitmap_Destroy(bitmap);
  return result;
}

void VisitImage(ExtractRun& run, FPDF_PAGEOBJECT object) {
  unsigned int width = 0, height = 0;
  if (!gPdf.FPDFImageObj_GetImagePixelSize(object, &width, &height)) return;
  if (width < kMinExtractedImageSide || height < kMinExtractedImageSide) return;

  std::vector<uint8_t> raw;
  // Called without a buffer it only reports the size; the second call fetches the bytes.
  unsigned long rawSize = gPdf.FPDFImageObj_GetImageDataRaw(object, nullptr, 0);
  if (rawSize > 0) {
    raw.resize(rawSize);
    unsigned long got = gPdf.FPDFImageObj_GetImageDataRaw(object, raw.data(), rawSize);
    // A larger answer than the buffer means the bytes were not delivered; they are dropped, and
    // the picture then takes the decoding path even if it is a JPEG.
    raw.resize(got <= rawSize ? got : 0);
  }
  uint64_t key = ComputeImageKey(raw.data(), raw.size(), width, height);
  // The key is stored before the outcome is known, so a repeat of a picture that was too large or
  // failed is neither tried nor counted again.
  if (!run.seen.insert(key).second) return;

  bool jpeg = IsOnlyDctFilter(object);
  // A JPEG with its bytes at hand is exempt because it is copied without decoding.
  if (!(jpeg && !raw.empty()) && static_cast<uint64_t>(width) * height > kMaxExtractedImagePixels) {
    // Its decoded pixels would be held whole by the PDF engine; such a picture is left out and
    // counted, never decoded.
    ++run.tally.tooLarge;
    return;
  }
  // The number is used up even if the picture then fails: when 004 cannot be decoded, the next
  // file is 005.
  ++run.counter;
  PictureFile file;
  if (jpeg && !raw.empty()) {
    file = WriteFileBytes(MakeExtractedImagePath(run.folder, run.stem, run.counter, L".jpg"), raw.data(), raw.size())
               ? PictureFile::Written
               : PictureFile::NotWritten;
  } else {
    file = WriteDecodedImage(run, object, MakeExtractedImagePath(run.folder, run.stem, run.counter, L".png"));
  }
  // NoPixels raises neither count, so the walk goes on to the next object.
  if (file == PictureFile::Written) ++run.written;
  if (file == PictureFile::NotWritten) ++run.tally.notWritten;
}

void VisitObject(ExtractRun& run, FPDF_PAGEOBJECT object) {
  if (run.tally.notWritten > 0) return;  // the folder takes no more (a full disk): the run stops
  int type = gPdf.FPDFPageObj_GetType(object);
  if (type == kObjectForm) {
    int count = gPdf.FPDFFormObj_CountObjects(object);
    for (int i = 0; i < count; ++i) {
      FPDF_PAGEOBJECT child = gPdf.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i));
      if (child) VisitObject(run, child);
    }
  } else if (type == kObjectImage) {
    VisitImage(run, object);
  }
}

}  // namespace

// The multiplication wraps modulo 2^64 by design. With size 0 `raw` is not read and may be null.
uint64_t ComputeImageKey(const void* raw, size_t size, uint32_t width, uint32_t height) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto* bytes = static_cast<const uint8_t*>(raw);
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  // The width is moved up 20 bits, clear of any height below 1048576, so the same data at 100 x
  // 200 and 200 x 100 gets different keys.
  return hash ^ (static_cast<uint64_t>(width) * 0x100000ull) ^ static_cast<uint64_t>(height);
}

std::wstring MakeExtractedImagePath(const std::wstring& folder, const std::wstring& stem,
                                    int32_t counter, const std::wstring& extension) {
  std::wstring digits = std::to_wstring(counter);
  // 7 becomes 007 and 1234 stays as it is; without the test, 3 - 4 would wrap to a huge unsigned
  // count.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), L'0');
  return folder + L"\\" + stem + L"-" + digits + extension;
}

int BytesPerPixelOfFormat(int format) {
  switch (format) {
    case kPdfBitmapGray:
      return 1;
    case kPdfBitmapBGR:
      return 3;
    default:
      return 4;
  }
}

bool ConvertBitmapToBgra(const uint8_t* buffer, size_t bufferSize, int stride, int width,
                         int height, int format, std::vector<uint8_t>& bgra) {
  // Cleared before the checks, so a refused conversion leaves no rows of an earlier band behind.
  bgra.clear();
  if (!buffer || width <= 0 || height <= 0 || stride <= 0) return false;
  const uint64_t bpp = static_cast<uint64_t>(BytesPerPixelOfFormat(format));
  const uint64_t rowBytes = static_cast<uint64_t>(width) * bpp;
  if (static_cast<uint64_t>(stride) < rowBytes) return false;
  // The last row needs only its pixels, not a whole stride.
  const uint64_t needed = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height - 1) + rowBytes;
  // For 2 rows of 3 BGR pixels with stride 12, 12 * 1 + 9 = 21 bytes are enough and 20 are
  // refused.
  if (needed > bufferSize) return false;
  const uint64_t outSize = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  if (outSize > SIZE_MAX) return false;

  bgra.resize(static_cast<size_t>(outSize));
  uint8_t* out = bgra.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = buffer + static_cast<size_t>(stride) * static_cast<size_t>(y);
    for (int x = 0; x < width; ++x, out += 4) {
      switch (format) {
        case kPdfBitmapGray:
          out[0] = out[1] = out[2] = row[x];
          out[3] = 255;
          break;
        case kPdfBitmapBGR:
          std::memcpy(out, row + x * 3, 3);
          out[3] = 255;
          break;
        case kPdfBitmapBGRA:
          std::memcpy(out, row + x * 4, 4);
          break;
        // The fourth byte is not taken as alpha here, so only three are copied and the pixel is
        // made opaque.
        default:
          std::memcpy(out, row + x * 4, 3);
          out[3] = 255;
          break;
      }
    }
  }
  return true;
}

bool WritePngRows(IWICImagingFactory* wic, uint32_t width, uint32_t height, const std::wstring& path, uint32_t bandRows,
                  const PngRowSource& rows) {
  if (!wic || width == 0 || height == 0 || bandRows == 0 || static_cast<uint64_t>(width) * 4 > 0xFFFFFFFFu)
    return false;
  const UINT stride = width * 4;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  bool streamOpen = false;
  HRESULT hr = wic->CreateStream(&stream);
  if (SUCCEEDED(hr)) {
    hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    // Set only once the file has been opened for writing, so a failed open does not delete what
    // already stands at that path.
    streamOpen = SUCCEEDED(hr);
  }
  if (SUCCEEDED(hr)) hr = wic->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder);
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, nullptr);
  if (SUCCEEDED(hr)) hr = frame->Initialize(nullptr);
  if (SUCCEEDED(hr)) hr = frame->SetSize(width, height);
  if (SUCCEEDED(hr)) {
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    hr = frame->SetPixelFormat(&format);
    // SetPixelFormat can succeed and yet change `format` to one the encoder prefers; BGRA rows
    // would then be misread, so that counts as failure.
    if (SUCCEEDED(hr) && format != GUID_WICPixelFormat32bppBGRA) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  }
  for (uint32_t first = 0; SUCCEEDED(hr) && first < height; first += bandRows) {
    // The last band may be shorter: 2500 rows in bands of 1048 go out as 1048, 1048 and 404.
    const uint32_t count = std::min(bandRows, height - first);
    const uint8_t* band = nullptr;
    if (!rows(first, count, band) || !band)
      hr = E_FAIL;
    else
      hr = frame->WritePixels(count, stride, stride * count, const_cast<BYTE*>(band));
  }
  // The frame must be committed before the encoder, and the PNG is complete only after both.
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  // All three go before the deletion below, because the file cannot be deleted while the stream
  // holds it open.
  ReleaseCom(frame);
  ReleaseCom(encoder);
  ReleaseCom(stream);  // closes the file
  if (FAILED(hr) && streamOpen) DeleteFileW(path.c_str());
  return SUCCEEDED(hr);
}

bool WritePngFile(IWICImagingFactory* wic, const uint8_t* bgra, uint32_t width, uint32_t height,
                  const std::wstring& path) {
  // The picture goes out as one band, so its whole byte count must fit the 32-bit size WritePixels
  // takes.
  if (!bgra || static_cast<uint64_t>(width) * height * 4 > 0xFFFFFFFFu) return false;
  // With `bandRows` equal to `height` the source is asked once, from row 0, so it can ignore its
  // arguments.
  return WritePngRows(wic, width, height, path, height, [&](uint32_t, uint32_t, const uint8_t*& rows) {
    rows = bgra;
    return true;
  });
}

int ExtractPageImages(FPDF_DOCUMENT doc, int pageIndex, IWICImagingFactory* wic, const std::wstring& folder,
                      const std::wstring& stem, std::set<uint64_t>& seen, int32_t& counter, ExtractTally* tally) {
  if (!doc) return 0;
  FPDF_PAGE page = gPdf.FPDF_LoadPage(doc, pageIndex);
  if (!page) return 0;
  // The tally starts empty, so a failed write on one page does not keep a later call from trying
  // the next.
  ExtractRun run{wic, folder, stem, seen, counter};
  int count = gPdf.FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = gPdf.FPDFPage_GetObject(page, i);
    if (object) VisitObject(run, object);
  }
  gPdf.FPDF_ClosePage(page);
  // Added, not assigned, so one tally can gather several pages.
  if (tally) {
    tally->tooLarge += run.tally.tooLarge;
    tally->notWritten += run.tally.notWritten;
  }
  return run.written;
}

int ExtractImagesSync(const Source& source, int pageIndex, const std::wstring& folder, const std::wstring& stem,
                      std::set<uint64_t>& seen, int32_t& counter, ExtractTally* tally) {
  if (source.isImage) return 0;  // a photo has no PDF objects
  return OnWorker<int32_t>([&]() -> int32_t {
    auto open = gOpenDocs.find(source.id);
    // A document already open on the worker is used as it is and stays open; only the temporary
    // one below is closed here.
    if (open != gOpenDocs.end())
      return ExtractPageImages(open->second.document, pageIndex, gWorkerWic, folder, stem, seen, counter, tally);
    // Not open in the window: a document of its own for this call.
    WorkerDoc temp;
    temp.path = source.path;
    temp.bytes = source.bytes;
    std::optional<std::string> password;
    if (!source.password.empty()) password = source.password;
    int32_t written = 0;
    try {
      // An empty result from LoadDocument means it opened; otherwise `written` stays 0.
      if (LoadDocument(temp, source.path, password).empty())
        written = ExtractPageImages(temp.document, pageIndex, gWorkerWic, folder, stem, seen, counter, tally);
    } catch (...) {
      // Closed here as well, since the exception skips the close below.
      CloseWorkerDoc(temp);
      throw;
    }
    CloseWorkerDoc(temp);
    return written;
  });
}
