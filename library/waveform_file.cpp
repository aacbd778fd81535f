/*
 * Opens a waveform file, judges its header once and serves reads from the result. The constructor
 * keeps the open file, the reader over it, any problem found and, without a problem, a snapshot of
 * the header facts. Sample, time, row and cell reads test the stored problem first, then check
 * their indices against the snapshot, and only then ask the reader. The path, problem, delivery
 * and change queries skip that test, so they also answer for a file that cannot be converted.
 */
#include "morvane/waveform_file.h"

#include <optional>

#include "library/input_check.h"
#include "library/waveform_file_parts.h"
#include "morvane/error.h"

namespace morvane {

using namespace detail;

namespace {

WaveformInfo InfoOf(QuenWfm& waveform) {
  WaveformInfo info;
  const WaveformSource::FileFacts facts = waveform.Facts();
  info.fileVersion = facts.version;
  info.bigEndian = facts.bigEndian;
  // Set before verticalUnits below, which picks its source by this flag.
  info.isDatabase = waveform.IsWaveformDatabase();
  info.recordLength = waveform.GetRecordLength();
  info.frameCount = waveform.GetFrameCount();
  info.rowCount = waveform.GetVerticalSize();
  info.sampleInterval = waveform.GetSampleInterval();
  info.horizontalOffset = waveform.GetHorizontalOffset();
  info.triggerPoint = waveform.GetTriggerPoint();
  info.triggerTime = waveform.GetTriggerTime();
  info.label = waveform.GetLabel();
  info.horizontalUnits = waveform.GetHorizontalUnits();
  // A database's vertical axis is its rows; a waveform's values carry the unit of the samples.
  info.verticalUnits = info.isDatabase ? waveform.GetVerticalUnits() : facts.valueUnits;
  return info;
}

// Raises unless [first, first + count) lies within [0, size).
void RequireWithin(const std::string& path, const char* what, std::int64_t first, std::int64_t count,
                   std::int64_t size) {
  // Callers pass 32-bit values, so the 64-bit sum cannot overflow. With first 90, count 20 and
  // size 100 the sum 110 exceeds 100, and the message names 90 to 109. An empty range passes, even
  // at first == size.
  if (first < 0 || count < 0 || first + count > size) {
    throw Error(ErrorKind::invalidRequest, path,
                std::string(what) + " " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                    " lie outside the " + std::to_string(size) + " of " + path);
  }
}

}  // namespace

WaveformFile::WaveformFile(const std::string& path) : parts_(std::make_unique<Parts>()) {
  parts_->path = path;
  CFileException openError(CFileException::none, -1);
  if (!parts_->file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary | CFile::shareExclusive, &openError)) {
    throw Error(ErrorKind::cannotOpenInput, path, openError.what(), openError.OsError());
  }
  // The reader gets the address of a file inside the heap-allocated Parts, which stays put when
  // the WaveformFile is moved.
  parts_->waveform = std::make_unique<QuenWfm>(&parts_->file);
  // A problem is stored rather than raised here, so the caller can still ask for it under another
  // name through Problem().
  parts_->problem = DescribeUnconvertibleInput(*parts_->waveform, path);
  if (!parts_->problem) parts_->info = InfoOf(*parts_->waveform);
}

void WaveformFile::Parts::RequireConvertible() const {
  if (problem) throw Error(ErrorKind::notConvertible, path, *problem);
}

// Defaulted here, where Parts is a complete type, because unique_ptr needs that to delete it.
WaveformFile::~WaveformFile() = default;
WaveformFile::WaveformFile(WaveformFile&&) noexcept = default;
WaveformFile& WaveformFile::operator=(WaveformFile&&) noexcept = default;

const std::string& WaveformFile::Path() const { return parts_->path; }

std::string WaveformFile::Problem(const std::string& shownName) const {
  if (!parts_->problem) return {};
  return DescribeUnconvertibleInput(*parts_->waveform, shownName).value_or(parts_->problem.value());
}
const WaveformInfo& WaveformFile::Info() const {
  parts_->RequireConvertible();
  return parts_->info;
}

std::vector<double> WaveformFile::ReadSamples(std::int32_t frame, std::int32_t firstPoint, std::int32_t count) {
  parts_->RequireConvertible();
  // A database counts as having 0 frames, so even frame 0 is refused.
  RequireWithin(parts_->path, "frames", frame, 1, parts_->info.isDatabase ? 0 : parts_->info.frameCount);
  RequireWithin(parts_->path, "points", firstPoint, count, parts_->info.recordLength);
  // Safe to cast only after the check above: a negative count would become a huge size.
  std::vector<double> values(static_cast<std::size_t>(count));
  parts_->waveform->ReadFrameSamples(values.data(), frame, firstPoint, count);
  return values;
}

double WaveformFile::SampleTime(std::int32_t point) {
  parts_->RequireConvertible();
  RequireWithin(parts_->path, "points", point, 1, parts_->info.recordLength);
  return parts_->waveform->GetSampleTime(point);
}

double WaveformFile::RowValue(std::int32_t row) {
  parts_->RequireConvertible();
  RequireWithin(parts_->path, "rows", row, 1, parts_->info.rowCount);
  return parts_->waveform->GetVerticalValue(row);
}

std::vector<std::int64_t> WaveformFile::ReadCells(std::int32_t row, std::int32_t firstColumn, std::int32_t count) {
  parts_->RequireConvertible();
  RequireWithin(parts_->path, "rows", row, 1, parts_->info.rowCount);
  RequireWithin(parts_->path, "columns", firstColumn, count, parts_->info.recordLength);
  std::vector<std::int64_t> counts;
  counts.reserve(static_cast<std::size_t>(count));
  // The range check keeps firstColumn + count within recordLength, so the 32-bit sum cannot
  // overflow.
  for (std::int32_t column = firstColumn; column < firstColumn + count; ++column) {
    counts.push_back(parts_->waveform->GetCellCount(column, row));
  }
  return counts;
}

CurveDelivery WaveformFile::Delivery() const {
  const QuenWfm::CurveDelivery delivery = parts_->waveform->Delivery();
  // Filled by position: the order here must follow the fields of CurveDelivery, or the counts
  // would silently change places.
  CurveDelivery answer{delivery.asked, delivery.missing, delivery.failures.lost, delivery.failures.count, {}};
  for (const detail::ReadFailure& failure : delivery.failures.first) {
    answer.readFailures.push_back(
        morvane::ReadFailure{failure.offset, failure.reason, failure.cells, failure.frame, failure.first, failure.last});
  }
  return answer;
}

std::string WaveformFile::ChangeSinceOpened() const { return parts_->file.ChangeSinceOpened(); }

}  // namespace morvane
