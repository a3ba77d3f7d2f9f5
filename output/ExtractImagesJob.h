// Extraction of the pictures used on a job's pages into a new folder: photo pages as the image
// files they were opened from, PDF pages through the worker's image extraction.
#pragma once

#include <string>

#include "output/Job.h"

// The extension of a photo source's file: its file name's text from the last "." on, ".jpg"
// when the name has none.
std::wstring PhotoExtension(const std::wstring& path);

// The body of an image-extraction job: count = files written, outputPath = the new folder.
// Pages that carry a redaction box are left out, so that nothing the user blacked out leaves
// the document. When nothing was written the folder is removed again and the job says so.
void ExtractImagesToFolder(Job& job);
