// "png" and "svg": pictures of the waveform or the database, the same drawing in either file.
#include "export/cairo_library.h"
#include "export/failure_report.h"
#include "export/pictures.h"
#include "export/writer_conventions.h"
#include "export/writer_job.h"

namespace {

template <typename Draw>
bool WritePictureReporting(Draw&& draw) {
  try {
    draw();
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  } catch (const PictureFailure& failure) {
    ReportFailure(std::string("Cannot draw the picture: ") + Cairo().status_to_string(failure.status));
    return false;
  }
  return true;
}

}  // namespace

bool WritePngWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting([&] { WriteWaveformPicture(output, PictureKind::png, source, job); });
}

bool WritePngDatabase(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting([&] { WriteDatabasePicture(output, PictureKind::png, source, job); });
}

bool WriteSvgWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting([&] { WriteWaveformPicture(output, PictureKind::svg, source, job); });
}

bool WriteSvgDatabase(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting([&] { WriteDatabasePicture(output, PictureKind::svg, source, job); });
}
