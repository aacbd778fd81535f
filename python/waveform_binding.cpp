/*
 * Gives Python an open waveform file whose header, delivery record and samples come back as dicts,
 * tuples, lists and NumPy arrays. An array read allocates the array and takes its data pointer
 * with the interpreter's lock held, then fills it inside OpenFile::Unlocked. Reads reach the file
 * through Open while holding the object's mutex, so a read after Close raises an error rather than
 * using an empty optional.
 */
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "morvane/arrays.h"
#include "morvane/error.h"
#include "morvane/file_info.h"
#include "morvane/waveform_file.h"
#include "python/bindings.h"

namespace morvane::python {

namespace py = pybind11;

namespace {

// An open file that Python threads may share: one call reaches it at a time, and a call that reads
// does so without the interpreter's lock, on the converter's threads.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) {
    py::gil_scoped_release unlocked;
    file_.emplace(path);
    path_ = path;
  }

  const std::string& Path() const { return path_; }
  bool Closed() const { return !file_.has_value(); }

  // Waits for a running read to finish before the file is destroyed. A second call resets an
  // optional that is already empty and changes nothing.
  void Close() {
    py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> lock(mutex_);
    file_.reset();
  }

  // Runs use(file) on the open file, with the interpreter's lock released.
  template <typename Use>
  auto Unlocked(Use&& use) {
    // The order of the two guards matters. They unwind in reverse, so the mutex is free before
    // this thread waits for the interpreter's lock again. The other way round, it could wait for
    // that lock while a thread in Locked held it and waited for the mutex.
    py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> lock(mutex_);
    // A plain auto return type drops references, so a result that use returns by reference is
    // copied while the mutex is still held.
    return use(Open());
  }

  // The same with the interpreter's lock held, for what returns Python objects.
  template <typename Use>
  auto Locked(Use&& use) {
    // This may wait for the mutex with the interpreter's lock held, so a function given to
    // Unlocked must never take the interpreter's lock: each thread would wait for the other.
    const std::lock_guard<std::mutex> lock(mutex_);
    return use(Open());
  }

 private:
  // The caller must hold mutex_, or Close could destroy the file between this check and the use of
  // the reference.
  WaveformFile& Open() {
    if (!file_) throw Error(ErrorKind::invalidRequest, path_, "the file is closed");
    return *file_;
  }

  std::string path_;
  std::mutex mutex_;
  std::optional<WaveformFile> file_;
};

// Ten as first, 3 as count and 5 as step ask for the indices 10, 15 and 20.
IndexRun RunOf(std::int64_t first, std::int64_t count, std::int64_t step) { return {first, count, step}; }

// The element type chosen here must be the one ReadStoredSamples writes, as that call gets an
// untyped pointer. float64 leaves the switch for the last return, which also serves a value
// outside the enumeration.
py::dtype DtypeOf(StoredType type) {
  switch (type) {
    case StoredType::int8:
      return py::dtype::of<std::int8_t>();
    case StoredType::int16:
      return py::dtype::of<std::int16_t>();
    case StoredType::int32:
      return py::dtype::of<std::int32_t>();
    case StoredType::float32:
      return py::dtype::of<float>();
    case StoredType::float64:
      break;
  }
  return py::dtype::of<double>();
}

// Creates Python objects, so it has to run under Locked and not Unlocked. The same holds for
// DeliveryDict.
py::dict InfoDict(const WaveformInfo& info) {
  py::dict fields;
  fields["file_version"] = info.fileVersion;
  fields["big_endian"] = info.bigEndian;
  fields["is_database"] = info.isDatabase;
  fields["record_length"] = info.recordLength;
  fields["frame_count"] = info.frameCount;
  fields["row_count"] = info.rowCount;
  fields["sample_interval"] = info.sampleInterval;
  fields["horizontal_offset"] = info.horizontalOffset;
  fields["trigger_point"] = info.triggerPoint;
  fields["trigger_time"] = info.triggerTime;
  fields["label"] = info.label;
  fields["horizontal_units"] = info.horizontalUnits;
  fields["vertical_units"] = info.verticalUnits;
  return fields;
}

py::dict DeliveryDict(const CurveDelivery& delivery) {
  py::list failures;
  for (const ReadFailure& failure : delivery.readFailures) {
    py::dict entry;
    entry["offset"] = failure.offset;
    entry["reason"] = failure.reason;
    entry["cells"] = failure.cells;
    entry["frame"] = failure.frame;
    entry["first"] = failure.first;
    entry["last"] = failure.last;
    failures.append(entry);
  }
  py::dict fields;
  fields["asked"] = delivery.asked;
  fields["missing"] = delivery.missing;
  fields["lost_to_read_errors"] = delivery.lostToReadErrors;
  fields["read_failure_count"] = delivery.readFailureCount;
  fields["read_failures"] = failures;
  return fields;
}

}  // namespace

void BindWaveform(py::module_& module) {
  py::class_<OpenFile>(module, "File", "An open waveform file; see morvane.open.")
      .def(py::init<const std::string&>(), py::arg("path"))
      .def_property_readonly("path", &OpenFile::Path)
      .def_property_readonly("closed", &OpenFile::Closed)
      .def("close", &OpenFile::Close)
      .def("header", [](OpenFile& file) { return file.Locked([](WaveformFile& f) { return InfoDict(f.Info()); }); })
      .def("info_json", [](OpenFile& file) { return file.Unlocked([](WaveformFile& f) { return InfoJson(f); }); })
      .def("delivery",
           [](OpenFile& file) { return file.Locked([](WaveformFile& f) { return DeliveryDict(f.Delivery()); }); })
      .def("held",
           [](OpenFile& file) {
             // Plain C++ numbers come out of the unlocked call; the tuple is made after it, once
             // the interpreter's lock is back.
             const HeldArrays held = file.Unlocked([](WaveformFile& f) { return HeldByFile(f); });
             return py::make_tuple(held.frames.first, held.frames.count, held.points.first, held.points.count);
           })
      .def("values",
           [](OpenFile& file, std::int64_t f0, std::int64_t fn, std::int64_t fs, std::int64_t p0, std::int64_t pn,
              std::int64_t ps, unsigned threads) {
             // The read fills the array in place; the package asks only for runs within the record.
             py::array_t<double> values({fn, pn});
             // The array has fn rows of pn doubles, so fn = 3 and pn = 4 give room for 12. The
             // pointer is taken before the lock is released, and values keeps the memory alive
             // until the read is over.
             double* to = values.mutable_data();
             file.Unlocked(
                 [&](WaveformFile& f) { ReadValues(f, RunOf(f0, fn, fs), RunOf(p0, pn, ps), to, threads); });
             return values;
           })
      .def("stored",
           [](OpenFile& file, std::int64_t f0, std::int64_t fn, std::int64_t fs, std::int64_t p0, std::int64_t pn,
              std::int64_t ps, unsigned threads) {
             // The sample type decides the array's element size, so it is fetched first, in a call
             // of its own, because the allocation between the two calls needs the interpreter's
             // lock. If another thread closes the file in between, the second call throws and the
             // array is dropped.
             const StoredType type = file.Unlocked([](WaveformFile& f) { return StoredSampleType(f); });
             py::array samples(DtypeOf(type), {fn, pn});
             void* to = samples.mutable_data();
             file.Unlocked(
                 [&](WaveformFile& f) { ReadStoredSamples(f, RunOf(f0, fn, fs), RunOf(p0, pn, ps), to, threads); });
             return samples;
           })
      .def("times",
           [](OpenFile& file, std::int64_t p0, std::int64_t pn, std::int64_t ps) {
             py::array_t<double> times(pn);
             double* to = times.mutable_data();
             file.Unlocked([&](WaveformFile& f) { ReadTimes(f, RunOf(p0, pn, ps), to); });
             return times;
           })
      .def("counts_shape",
           [](OpenFile& file, std::int32_t orientation) {
             const MatrixShape shape = file.Unlocked([&](WaveformFile& f) { return CountsShape(f, orientation); });
             return py::make_tuple(shape.rows, shape.columns);
           })
      .def("counts",
           [](OpenFile& file, std::int32_t orientation, unsigned threads) {
             // The shape sizes the buffer that ReadCounts fills, so both calls must be given the
             // same orientation.
             const MatrixShape shape = file.Unlocked([&](WaveformFile& f) { return CountsShape(f, orientation); });
             py::array_t<std::int64_t> counts({shape.rows, shape.columns});
             std::int64_t* to = counts.mutable_data();
             file.Unlocked([&](WaveformFile& f) { ReadCounts(f, orientation, to, threads); });
             return counts;
           })
      .def("row_values", [](OpenFile& file) {
        // A std::vector can be filled without the interpreter's lock; pybind11 turns it into a
        // Python list after the lambda has returned.
        return file.Unlocked([](WaveformFile& f) {
          std::vector<double> rows(static_cast<std::size_t>(f.Info().rowCount));
          for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = f.RowValue(static_cast<std::int32_t>(row));
          return rows;
        });
      });
}

}  // namespace morvane::python
