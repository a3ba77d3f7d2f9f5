// Image decoding with the UI thread's WIC factory (the self-test uses it).
#include "engine/ImageDecode.h"
#include "shell/AppState.h"

IWICBitmapSource* DecodeImageOnUi(const std::wstring& path, uint32_t& width, uint32_t& height, bool& isPlainJpeg) {
  return DecodeImage(gWicFactory, path, width, height, isPlainJpeg, nullptr);
}
