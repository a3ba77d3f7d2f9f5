/*
 * Produces PDF bytes in memory by two routes: through a temporary file written by the save
 * pipeline, or straight from a qpdf document with the writer's memory output. The first runs the
 * pipeline as an intermediate job and tells a failed save from a failed read back.
 */
#include "output/InMemoryPdf.h"

#include <windows.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include <cwchar>

#include "output/Job.h"
#include "output/OutputFiles.h"
#include "output/SavePipeline.h"

IntermediateOutcome WriteIntermediatePdf(const std::vector<Source>& sources, const std::vector<PageItem>& pages,
                                         const std::vector<MarkupObject>& marks,
                                         const std::map<std::wstring, std::wstring>& formValues,
                                         const wchar_t* pattern, std::string& bytes, std::wstring& error) {
  wchar_t name[96];
  swprintf(name, 96, pattern, static_cast<unsigned long>(GetCurrentProcessId()),
           static_cast<unsigned long long>(GetTickCount64()));
  Job job;
  InitJobWithResult(job);
  job.kind = JobKind::SavePdf;
  job.pages = pages;
  job.sources = sources;
  job.marks = marks;
  job.settings.formValues = formValues;
  job.intermediate = true;
  job.output = GetTempFolder() + name;
  WritePdf(job);
  if (!job.ok) {
    error = job.error;
    return IntermediateOutcome::SaveFailed;
  }
  bool read = ReadWholeFile(job.output, bytes);
  // Deleted whether or not the read succeeded, so the outcome is taken from the flag kept above.
  DeleteFileW(job.output.c_str());
  return read ? IntermediateOutcome::Written : IntermediateOutcome::ReadFailed;
}

SharedBytes WriteToSharedBytes(QPDF& pdf) {
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  // Available only after write(); the caller owns the buffer, which is freed on return, hence the
  // copy below.
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  const unsigned char* data = buffer->getBuffer();
  return std::make_shared<const ByteVector>(data, data + buffer->getSize());
}
