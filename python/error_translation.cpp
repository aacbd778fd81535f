#include <exception>

#include "morvane/error.h"
#include <pybind11/stl.h>

#include "python/bindings.h"

namespace morvane::python {

namespace py = pybind11;

namespace {

const char* KindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::cannotOpenInput:
      return "cannot_open_input";
    case ErrorKind::notConvertible:
      return "not_convertible";
    case ErrorKind::cannotCreateOutput:
      return "cannot_create_output";
    case ErrorKind::conversionFailed:
      return "conversion_failed";
    case ErrorKind::invalidRequest:
      break;
  }
  return "invalid_request";
}

// The Python exception of the error's kind, made by the package so that its classes are defined
// once, in Python, where a caller reads them.
void RaiseAsPython(const Error& error) {
  py::object make = py::module_::import("morvane._errors").attr("from_native");
  py::object raised = make(error.what(), KindName(error.Kind()), error.FileName(), error.Reasons(),
                           error.SystemError());
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(raised.ptr())), raised.ptr());
}

}  // namespace

void BindErrors(py::module_& /*module*/) {
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const Error& error) {
      try {
        RaiseAsPython(error);
      } catch (py::error_already_set& failure) {
        failure.restore();
      }
    }
  });
}

}  // namespace morvane::python
