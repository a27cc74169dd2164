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

#include "core/workspace.h"
#include "optics/optics_run.h"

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

// A read and expanded lattice. Calculations run on a copy of the model, so that they leave
// the lattice as it was read and set.
struct Lattice {
  std::shared_ptr<Workspace> workspace;
  std::string messages;  // the reader's lines
  std::shared_ptr<OpticsScratch> scratch = std::make_shared<OpticsScratch>();
};

void BindLattice(pybind11::module_& m);
void BindOptics(pybind11::module_& m);
void BindTouschek(pybind11::module_& m);

}  // namespace zan::python
