// The chunks of a PNG file, walked before any decoder sees the file. A decoder reads every
// ancillary chunk it knows while it reads the header: compressed text inflates without a bound
// and tens of thousands of chunks take it minutes. The picture needs none of them but
// transparency and a few small chunks of fixed size, so a file holding others is handed to the
// decoder without them. Plain functions, any thread.
#pragma once

#include <cstddef>
#include <vector>

// Whether the chunk (its four-letter type) is one the picture needs: the critical chunks, any
// unknown critical one (so the decoder refuses what it cannot read), transparency, resolution and
// the small colour chunks.
bool IsNeededPngChunk(const unsigned char* type);

// Walks the chunks of the whole PNG file `data`. False when every chunk is needed (the bytes can
// go to the decoder as they are); true with `kept` holding a copy of the file without the chunks
// the picture does not need. A chunk running past the end of the bytes is kept with the rest of
// them, for the decoder to judge.
bool LeaveOutUnneededPngChunks(const unsigned char* data, size_t size, std::vector<unsigned char>& kept);
