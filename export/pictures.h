// The pictures of a waveform and of a waveform database, drawn into a PNG or an SVG. Both raise
// the output's CFileException, the input's too, and PictureFailure when cairo fails.
#pragma once

#include "export/picture_canvas.h"

namespace morvane::detail {

class CFile;
class WaveformSource;
struct WriterJob;

// The exported frames overlaid on a grid of divisions, each pixel column drawn from the lowest to
// the highest value that falls in it; a record of fewer points than columns as a line through them.
void WriteWaveformPicture(CFile& output, PictureKind kind, WaveformSource& source, const WriterJob& job);

// The counts as a persistence display: one block of pixels per cell or group of cells, coloured on
// a logarithmic scale, zero counts left as the background.
void WriteDatabasePicture(CFile& output, PictureKind kind, WaveformSource& source, const WriterJob& job);


}  // namespace morvane::detail
