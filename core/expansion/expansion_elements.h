// Second stage of the expansion: the working element table `latticeElements` for the positions
// the walk produced, including one element per occurrence of the monitors and correctors named
// MON, CH and CV (the orbit correction treats each of them as a device of its own).
#pragma once

#include <string>

#include "core/model/lattice_model.h"
#include "core/text/log.h"

namespace zan {

// Fills model.latticeElements (expected empty) and every position's element index:
// 1. a copy of each defined element, in definition order, whose name some position carries;
//    a position refers to the first copy of its name;
// 2. for each such copy that is a Monitor "MON", an H-Corrector "CH" or a V-Corrector "CV":
//    every position referring to it, in lattice order, gets a new name and an instance copy
//    of its own. The name is the device name of the next unused entry of the element's
//    allocation list, then the prefix with a three-digit number (MON001, MON002, ...) that
//    skips the names of defined elements and of the lattice elements made so far.
// Every position's name must be a defined element's name (the walk ensures it).
// Returns false after a lattice message when the table would grow beyond kMaxElements or a
// prefix has run out of free numbers; the table is then incomplete and must be discarded.
bool BuildLatticeElements(LatticeModel& model, MessageLog& log);

// Gives every position of a Monitor, H-Corrector or V-Corrector whose element other positions
// share an instance copy of its own, as step 2 does for MON, CH and CV but whatever the name, so
// that the orbit correction can treat every such position as a device of its own. The name is
// the next unused device name of the element's allocation list, then the element's name (cut to
// 12 characters) with a three-digit number that skips the names in use (BPM001, BPM002, ...).
// Returns the number of positions so separated; -1 with `error` set, and the model unchanged,
// when the element table would grow beyond kMaxElements or a name has run out of numbers.
int SeparateSharedDevices(LatticeModel& model, std::string& error);

}  // namespace zan
