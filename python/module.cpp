/*
 * Assembles the extension module: sets its docstring and version, then registers the error
 * translator, the file class and the conversion.
 */
#include <pybind11/pybind11.h>

#include "morvane/version.h"
#include "python/bindings.h"

PYBIND11_MODULE(_morvane, module) {
  module.doc() = "The compiled part of the morvane package; use the package, not this module.";
  module.attr("__version__") = morvane::kVersion;
  morvane::python::BindErrors(module);
  morvane::python::BindWaveform(module);
  morvane::python::BindConversion(module);
}
