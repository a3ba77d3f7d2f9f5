// The bodies that the job runner calls by kind. Each fills ok, error and the other result fields
// of the record it is given.
#pragma once

#include "output/Job.h"

void WritePdf(Job& job);               // SavePdf (the save pipeline)
void ExportPagesAsImages(Job& job);    // ExportImages
void SplitToFiles(Job& job);           // Split, and any unknown kind
void WriteLongImage(Job& job);         // LongImage
void PrintJob(Job& job);               // Print
void RunOfficeExportJob(Job& job);     // Word and Excel
void ExtractImagesToFolder(Job& job);  // ExtractImages
