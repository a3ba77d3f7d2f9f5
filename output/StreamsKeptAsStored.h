// Streams a compressing save writes as they are stored: attachments and metadata, which nothing
// of the program draws. Their decoded size is whatever the file declares (a few kilobytes may
// inflate to gigabytes), so they are never decoded to be compressed again.
#pragma once

#include <qpdf/QPDF.hh>

// Marks every embedded file (a stream of /Type /EmbeddedFile, or named in an attachment entry's (/Type /Filespec)
// /EF or /RF) and every metadata stream (/Type /Metadata) of the document to be written raw, as
// stored, whatever the writer's recompression says.
void KeepUnshownStreamsAsStored(QPDF& pdf);
