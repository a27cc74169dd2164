// The members of a beam line as MAD-X and elegant write them between the parentheses of
// LINE=(...): names, "N*member" repetitions, "-member" reflections and "(...)" sub-lines, in any
// combination ("2*(A, -B)", "-3*C").
#pragma once

#include <string>
#include <vector>

#include "core/files/import/imported_lattice.h"

namespace zan::import {

// Fills `items`; on a fault (unbalanced parentheses, a member that is no name) returns false
// with the reason in `error`.
bool ParseLineMembers(const std::string& text, std::vector<ImportedItem>& items, std::string& error);

}  // namespace zan::import
