/*
 * Exposes the export settings, the table of formats and the conversion itself to Python. A call to
 * convert gathers its arguments in a Request and hands it to ConvertFile, which opens the input,
 * converts it with the interpreter's lock released and returns the input's read failure count.
 * Errors thrown on the way leave as C++ exceptions and become Python ones in the translator that
 * BindErrors registers.
 */
#include <pybind11/stl.h>

#include <string>

#include "morvane/conversion.h"
#include "morvane/export_settings.h"
#include "morvane/formats.h"
#include "morvane/request.h"
#include "morvane/waveform_file.h"
#include "python/bindings.h"

namespace morvane::python {

namespace py = pybind11;

namespace {

// Makes new dicts on each call, so a caller may change its list without touching the library's
// table.
py::list FormatList() {
  py::list formats;
  for (const FormatInfo& format : Formats()) {
    py::dict entry;
    entry["name"] = format.name;
    entry["code"] = format.code;
    entry["extension"] = format.extension;
    entry["description"] = format.description;
    entry["text"] = format.text;
    entry["table"] = format.table;
    entry["picture"] = format.picture;
    entry["header_values"] = format.headerValues;
    formats.append(entry);
  }
  return formats;
}

// Converts one file and answers how many of its read errors the output lacks for.
std::int64_t ConvertFile(const Request& request) {
  // Other Python threads run during the open and the conversion, so nothing below may touch a
  // Python object. The input is declared after this guard and destroyed before it, which means
  // that closing the file also happens without the lock. An exception unwinds both in the same
  // order.
  py::gil_scoped_release unlocked;
  WaveformFile input(request.inputName);
  Convert(input, request);
  return input.Delivery().readFailureCount;
}

}  // namespace

void BindConversion(py::module_& module) {
  // A new object starts with the library's defaults, and Python sets just the attributes it wants
  // changed. They keep the C++ field names.
  py::class_<ExportSettings>(module, "ExportSettings", "morvane::ExportSettings; see morvane.convert.")
      .def(py::init<>())
      .def_readwrite("firstPoint", &ExportSettings::firstPoint)
      .def_readwrite("lastPoint", &ExportSettings::lastPoint)
      .def_readwrite("orientation", &ExportSettings::orientation)
      .def_readwrite("includeHeader", &ExportSettings::includeHeader)
      .def_readwrite("firstFrame", &ExportSettings::firstFrame)
      .def_readwrite("lastFrame", &ExportSettings::lastFrame)
      .def_readwrite("notANumber", &ExportSettings::notANumber)
      .def_readwrite("exactNumbers", &ExportSettings::exactNumbers)
      .def_readwrite("unixLineEnds", &ExportSettings::unixLineEnds)
      .def_readwrite("firstFrameEndsWithFile", &ExportSettings::firstFrameEndsWithFile)
      .def_readwrite("syncToDisk", &ExportSettings::syncToDisk)
      .def_readwrite("pointsByTime", &ExportSettings::pointsByTime)
      .def_readwrite("firstTime", &ExportSettings::firstTime)
      .def_readwrite("lastTime", &ExportSettings::lastTime)
      .def_readwrite("pointStep", &ExportSettings::pointStep)
      .def_readwrite("table", &ExportSettings::table)
      .def_readwrite("pictureWidth", &ExportSettings::pictureWidth)
      .def_readwrite("pictureHeight", &ExportSettings::pictureHeight)
      .def_readwrite("fixedRange", &ExportSettings::fixedRange)
      .def_readwrite("rangeLow", &ExportSettings::rangeLow)
      .def_readwrite("rangeHigh", &ExportSettings::rangeHigh);
  module.def("formats", &FormatList);
  module.def("format_code", [](const std::string& name) { return FormatCode(name); });
  module.def("derived_output_name", &DerivedOutputName, py::arg("input"), py::arg("format"), py::arg("directory"));
  module.def(
      "convert",
      [](const std::string& input, const std::string& output, std::int32_t format, const std::string& headerFile,
         const ExportSettings& settings, unsigned threads) {
        // The request is filled while the interpreter's lock is held: settings refers to an object
        // that Python owns, and other threads could change it once ConvertFile lets the lock go.
        Request request;
        request.inputName = input;
        request.outputName = output;
        request.format = format;
        request.headerFileName = headerFile;
        request.settings = settings;
        request.formattingThreads = threads;
        return ConvertFile(request);
      },
      py::arg("input"), py::arg("output"), py::arg("format"), py::arg("header_file"), py::arg("settings"),
      py::arg("threads"));
}

}  // namespace morvane::python
