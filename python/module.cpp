// The compiled part of the Python package zan: the lattice and its linear optics over the
// library calls of the zan command line. The package (zan/__init__.py) wraps it.
#include <pybind11/pybind11.h>

#include "python/bindings.h"

PYBIND11_MODULE(_zan, m) {
  m.doc() = "ZAN lattice design: the compiled part of the package zan";
  m.attr("__version__") = ZAN_VERSION;
  pybind11::register_exception<zan::python::LatticeError>(m, "LatticeError");
  pybind11::register_exception<zan::python::CalculationError>(m, "CalculationError");
  zan::python::BindLattice(m);
  zan::python::BindOptics(m);
  zan::python::BindDrivingTerms(m);
  zan::python::BindChroma(m);
  zan::python::BindTracking(m);
  zan::python::BindMatch(m);
  zan::python::BindOffmomentum(m);
  zan::python::BindGeometry(m);
  zan::python::BindLgb(m);
  zan::python::BindCurrents(m);
  zan::python::BindDynamicAperture(m);
  zan::python::BindOrbit(m);
  zan::python::BindTouschek(m);
  zan::python::BindOptionChecks(m);
  zan::python::BindEnsemble(m);
  zan::python::BindMoga(m);
}
