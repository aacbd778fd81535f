// A waveform file opened for reading: what its header says, its samples and its database cells.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

namespace detail {
struct WaveformFileAccess;
}

struct WaveformInfo {
  int fileVersion = 0;  // 1 to 3
  bool bigEndian = false;
  bool isDatabase = false;        // a grid of hit counts rather than frames of samples
  std::int32_t recordLength = 0;  // points of a frame, or columns of a database
  std::int32_t frameCount = 0;
  std::int32_t rowCount = 0;      // rows of a database; 0 for a waveform
  double sampleInterval = 0;      // in horizontalUnits
  double horizontalOffset = 0;
  std::int32_t triggerPoint = 0;
  double triggerTime = 0;
  std::string label;
  std::string horizontalUnits;
  std::string verticalUnits;      // of the rows of a database, of the values of a waveform
};

// A read of the file that failed: where, the system's reason, and what it cost.
struct ReadFailure {
  std::int64_t offset = 0;  // the byte of the file at which the read failed
  std::string reason;
  bool cells = false;       // database cells, else points of a frame
  std::int64_t frame = 0;   // of points, counted from 0
  std::int64_t first = 0;   // the points of the frame, or the cells in the file's storage order,
  std::int64_t last = 0;    // counted from 0, that are missing for it
};

// What the reads and conversions so far asked of the file, in samples or cells, and how many of
// those a truncated file did not hold or a read error cost.
struct CurveDelivery {
  std::int64_t asked = 0;
  std::int64_t missing = 0;              // for either cause
  std::int64_t lostToReadErrors = 0;     // of those missing
  std::int64_t readFailureCount = 0;
  std::vector<ReadFailure> readFailures;  // the first few, in the order of their offsets
};

class WaveformFile {
 public:
  // Opens the file and reads its header; raises Error (cannotOpenInput) when it cannot be opened.
  // Whatever reads or converts the waveform raises Error (notConvertible, with the reader's
  // reason) when the file holds nothing that can be converted.
  explicit WaveformFile(const std::string& path);
  ~WaveformFile();
  // A file that was moved from may only be destroyed or assigned to.
  WaveformFile(WaveformFile&&) noexcept;
  WaveformFile& operator=(WaveformFile&&) noexcept;

  const std::string& Path() const;
  const WaveformInfo& Info() const;

  // Points, frames, columns and rows count from 0 here. Reads outside the record raise Error
  // (invalidRequest); a point that a truncated file does not hold reads as NaN, a cell as 0.

  // The scaled values of `count` points of a frame from `firstPoint`.
  std::vector<double> ReadSamples(std::int32_t frame, std::int32_t firstPoint, std::int32_t count);
  // The time of a point, relative to the trigger.
  double SampleTime(std::int32_t point);
  // The vertical value of a database row, and the hit counts of `count` of its columns.
  double RowValue(std::int32_t row);
  std::vector<std::int64_t> ReadCells(std::int32_t row, std::int32_t firstColumn, std::int32_t count);
  CurveDelivery Delivery() const;
  // How the file changed since it was opened (its size or modification time), in words; empty
  // when it did not, or when it is no regular file.
  std::string ChangeSinceOpened() const;

  // Why the file cannot be converted, naming it as `shownName`; empty when it can.
  std::string Problem(const std::string& shownName) const;

 private:
  friend struct detail::WaveformFileAccess;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace morvane
