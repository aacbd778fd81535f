// "png" and "svg": pictures of the waveform or the database, the same drawing in either file.
#include <cstdint>
#include <string>

#include "export/cairo_library.h"
#include "export/failure_report.h"
#include "export/picture_layout.h"
#include "export/pictures.h"
#include "export/writer_conventions.h"
#include "export/writer_job.h"

namespace morvane::detail {

namespace {

// Runs `draw` and turns the two failures it expects into a reported message and false; any other
// exception passes on to the caller. The size is checked first, so that a picture of a wrong size
// is refused before `draw` runs at all.
template <typename Draw>
bool WritePictureReporting(const WriterJob& job, Draw&& draw) {
  const morvane::ExportSettings& s = job.settings;
  // Both limits are themselves allowed. The message names both sides and the first wrong one
  // returns, so a picture wrong in width and height is reported once.
  for (std::int32_t side : {s.pictureWidth, s.pictureHeight}) {
    // The command line allows no other; a library caller may ask for any.
    if (side < kSmallestPictureSide || side > kLargestPictureSide) {
      ReportFailure("A picture of " + std::to_string(s.pictureWidth) + "x" + std::to_string(s.pictureHeight) +
                    " pixels cannot be drawn: each side is " +
                    std::to_string(kSmallestPictureSide) + " to " + std::to_string(kLargestPictureSide));
      return false;
    }
  }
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

// The four writers differ only in the file kind and the drawing they call. Their lambdas may
// capture by reference because `draw` is run before WritePictureReporting returns.
bool WritePngWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting(job, [&] { WriteWaveformPicture(output, PictureKind::png, source, job); });
}

bool WritePngDatabase(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting(job, [&] { WriteDatabasePicture(output, PictureKind::png, source, job); });
}

bool WriteSvgWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting(job, [&] { WriteWaveformPicture(output, PictureKind::svg, source, job); });
}

bool WriteSvgDatabase(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WritePictureReporting(job, [&] { WriteDatabasePicture(output, PictureKind::svg, source, job); });
}

}  // namespace morvane::detail
