// The bodies that the job runner calls by kind. Each fills ok, error and the other result fields
// of the record it is given. Each is declared in the header of the file that defines it; this
// header gathers them for the runner.
#pragma once

#include "output/ExtractImagesJob.h"  // ExtractImagesToFolder: ExtractImages
#include "output/Job.h"
#include "output/LongImage.h"         // WriteLongImage: LongImage
#include "output/OfficeExport.h"      // RunOfficeExportJob: Word, Excel
#include "output/PageImageExport.h"        // ExportPagesAsImages: ExportImages
#include "output/PrintJob.h"          // PrintJob: Print
#include "output/SavePipeline.h"      // WritePdf: SavePdf (the save pipeline)
#include "output/SplitJob.h"          // SplitToFiles: Split, and any unknown kind

