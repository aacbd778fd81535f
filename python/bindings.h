// The parts of the _morvane extension, each bound by its own file. The extension is a client of the
// library's public interface alone; the package morvane/ around it gives the Pythonic calls.
#pragma once

#include <pybind11/pybind11.h>

namespace morvane::python {

// morvane::Error raised as the morvane.Error of its kind (morvane/_errors.py).
void BindErrors(pybind11::module_& module);
// The open file with its array reads.
void BindWaveform(pybind11::module_& module);
// The settings, the formats and a conversion.
void BindConversion(pybind11::module_& module);

}  // namespace morvane::python
