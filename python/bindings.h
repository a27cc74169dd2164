// The pieces of the compiled module _zan: the Lattice object every binding works on, the
// exception of lattice errors, and one registration function per capability.
//
// A new capability (driving terms, matching, tracking, ...) gets a file <capability>_binding.cpp
// with a Bind<Capability> function that calls the library object its zan command uses, with
// the GIL released, registered in module.cpp; the Lattice class of zan/__init__.py gets the
// matching method.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "optics/solution/optics_run.h"

namespace zan::python {

// Raised as zan.LatticeError: the lattice cannot be read, set, saved or exported; the text is
// the reader's or writer's messages.
class LatticeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What an optics run works on: a copy of the lattice's model (the run changes its start
// values) and the session. Kept between runs so that their memory is reused: fresh tables of
// megabytes cost more in page faults than the optics themselves.
struct OpticsScratch {
  std::mutex inUse;
  Workspace run;
  OpticsSession session;
};

// Raised as zan.CalculationError: a calculation cannot be done on this lattice (no periodic
// solution, a correction that does not converge); the text is the command's message.
class CalculationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read and expanded lattice. Calculations run on a copy of the model, so that they leave
// the lattice as it was read and set; the chromaticity correction and the matching give the
// lattice the copy's strengths when they succeed, as a set does.
struct Lattice {
  std::shared_ptr<Workspace> workspace;
  std::string messages;  // the reader's lines
  std::shared_ptr<OpticsScratch> scratch = std::make_shared<OpticsScratch>();
};

void BindLattice(pybind11::module_& m);
void BindOptics(pybind11::module_& m);
void BindDrivingTerms(pybind11::module_& m);
void BindChroma(pybind11::module_& m);
void BindTracking(pybind11::module_& m);
void BindMatch(pybind11::module_& m);
void BindOffmomentum(pybind11::module_& m);
void BindGeometry(pybind11::module_& m);
void BindLgb(pybind11::module_& m);
void BindCurrents(pybind11::module_& m);
void BindDynamicAperture(pybind11::module_& m);
void BindOrbit(pybind11::module_& m);
void BindTouschek(pybind11::module_& m);
void BindOptionChecks(pybind11::module_& m);
void BindEnsemble(pybind11::module_& m);
void BindMoga(pybind11::module_& m);

}  // namespace zan::python
