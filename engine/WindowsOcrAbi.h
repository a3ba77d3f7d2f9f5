// The few Windows Runtime interfaces that recognition uses and the cross headers do not carry,
// declared from their documented binary layout (vtable order and interface ids). Only the
// methods up to the last one called are declared; runtime-class arguments that are only passed
// along travel as IInspectable.
#pragma once

#include <windows.h>
#include <asyncinfo.h>
#include <hstring.h>
#include <inspectable.h>

namespace ocrabi {

// Windows.Foundation.Rect
struct Rect {
  // The system writes 16 bytes through a Rect pointer, so the four floats must keep this order and
  // nothing may be added.
  float x, y, width, height;
};

// Windows.Foundation.Collections.IVectorView<T> for a runtime class T of interface I.
template <typename I>
struct IVectorView : IInspectable {
  // Sits at slot 6 counting from 0, after the three methods of IUnknown and three of IInspectable.
  // The item comes back with a reference the caller must release.
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, I** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
};

// Windows.Media.Ocr
struct IOcrWord : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_BoundingRect(Rect* value) = 0;
  // The caller owns the returned string and frees it with WindowsDeleteString.
  virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) = 0;
};

struct IOcrLine : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Words(IVectorView<IOcrWord>** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* value) = 0;
};

struct IOcrResult : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Lines(IVectorView<IOcrLine>** value) = 0;
};

// Declared ahead because the handler and the operation name each other in their methods.
struct IOcrResultOperation;

// IAsyncOperationCompletedHandler<OcrResult>
struct IOcrResultCompletedHandler : IUnknown {
  // The handler derives from IUnknown alone, as Windows Runtime delegates do, so Invoke is slot 3.
  // The system may call it on another thread.
  virtual HRESULT STDMETHODCALLTYPE Invoke(IOcrResultOperation* operation, AsyncStatus status) = 0;
};

// IAsyncOperation<OcrResult>
struct IOcrResultOperation : IInspectable {
  // Can be set only once per operation; a handler set after the operation has ended is still
  // called. Cancelling goes through IAsyncInfo, reached by QueryInterface.
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IOcrResultCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IOcrResultCompletedHandler** handler) = 0;
  // Gives a result only once the operation has completed; called earlier, it fails.
  virtual HRESULT STDMETHODCALLTYPE GetResults(IOcrResult** results) = 0;
};

struct IOcrEngine : IInspectable {
  // The compiler cannot check the argument: it must be the bitmap pointer as
  // ISoftwareBitmapStatics returns it.
  virtual HRESULT STDMETHODCALLTYPE RecognizeAsync(IInspectable* softwareBitmap,
                                                   IOcrResultOperation** operation) = 0;
};

struct IOcrEngineStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_MaxImageDimension(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AvailableRecognizerLanguages(IInspectable** value) = 0;
  // The result is the one-byte boolean, not the four-byte BOOL.
  virtual HRESULT STDMETHODCALLTYPE IsLanguageSupported(IInspectable* language, boolean* result) = 0;
  // Can succeed and still give a null engine when the language has no recognizer, so the pointer
  // needs a test besides the HRESULT.
  virtual HRESULT STDMETHODCALLTYPE TryCreateFromLanguage(IInspectable* language, IOcrEngine** engine) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryCreateFromUserProfileLanguages(IOcrEngine** engine) = 0;
};

// Windows.Globalization
struct ILanguageFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateLanguage(HSTRING tag, IInspectable** language) = 0;
};

// Windows.Graphics.Imaging
constexpr INT32 kPixelFormatBgra8 = 87;
// Colour values are stored already multiplied by alpha: full red at alpha 128 is stored as 128,
// not 255.
constexpr INT32 kAlphaPremultiplied = 0;

struct ISoftwareBitmapStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Copy(IInspectable* source, IInspectable** bitmap) = 0;
  virtual HRESULT STDMETHODCALLTYPE Convert(IInspectable* source, INT32 format, IInspectable** bitmap) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConvertWithAlpha(IInspectable* source, INT32 format, INT32 alpha,
                                                     IInspectable** bitmap) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCopyFromBuffer(IInspectable* buffer, INT32 format, INT32 width,
                                                         INT32 height, IInspectable** bitmap) = 0;
  // Slot 10: six inherited methods and the four above come first, and dropping one would send this
  // call to another function. At four bytes a pixel, a 100 x 50 image needs 20,000 bytes in the
  // buffer.
  virtual HRESULT STDMETHODCALLTYPE CreateCopyWithAlphaFromBuffer(IInspectable* buffer, INT32 format,
                                                                  INT32 width, INT32 height, INT32 alpha,
                                                                  IInspectable** bitmap) = 0;
};

// Windows.Storage.Streams
struct IBuffer : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Capacity(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Length(UINT32* value) = 0;
  // A new buffer has length 0 whatever its capacity, so the length must be set for the bytes
  // written to count.
  virtual HRESULT STDMETHODCALLTYPE put_Length(UINT32 value) = 0;
};

struct IBufferFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Create(UINT32 capacity, IBuffer** buffer) = 0;
};

// A plain COM interface, queried from an IBuffer. The pointer it gives belongs to the buffer and
// must not be freed or outlive it.
struct IBufferByteAccess : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Buffer(BYTE** value) = 0;
};

constexpr GUID kIidOcrEngineStatics = {0x5bffa85a, 0x3384, 0x3540, {0x99, 0x40, 0x69, 0x91, 0x20, 0xd4, 0x28, 0xa8}};
// Belongs to the handler for OcrResult only; the same generic handler for another result type has
// another id.
constexpr GUID kIidOcrResultCompletedHandler = {0x989c1371, 0x444a, 0x5e7e, {0xb1, 0x97, 0x9e, 0xaa, 0xf9, 0xd2, 0x82, 0x9a}};
constexpr GUID kIidLanguageFactory = {0x9b0252ac, 0x0c27, 0x44f8, {0xb7, 0x92, 0x97, 0x93, 0xfb, 0x66, 0xc6, 0x3e}};
constexpr GUID kIidSoftwareBitmapStatics = {0xdf0385db, 0x672f, 0x4a9d, {0x80, 0x6e, 0xc2, 0x44, 0x2f, 0x34, 0x3e, 0x86}};
constexpr GUID kIidBufferFactory = {0x71af914d, 0xc10f, 0x484b, {0xbc, 0x50, 0x14, 0xbc, 0x62, 0x3b, 0x3a, 0x27}};
constexpr GUID kIidBufferByteAccess = {0x905a0fef, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}};
// A marker without methods: an object that answers to it may be called directly from any
// apartment.
constexpr GUID kIidAgileObject = {0x94ea2b94, 0xe9cc, 0x49e0, {0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90}};

}  // namespace ocrabi
