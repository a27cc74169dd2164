// The compiled part of the Python package zan: the lattice and its linear optics over the
// library calls of the zan command line. The package (zan/__init__.py) wraps it.
#include <pybind11/pybind11.h>

#include "python/bindings.h"

PYBIND11_MODULE(_zan, m) {
  m.doc() = "ZAN lattice design: the compiled part of the package zan";
  m.attr("__version__") = ZAN_VERSION;
  pybind11::register_exception<zan::python::LatticeError>(m, "LatticeError");
  zan::python::BindLattice(m);
  zan::python::BindOptics(m);
  zan::python::BindTouschek(m);
}
