// Options that several commands take, or that a command and the Python method mirroring it
// share: declared once here, so that each is checked with the same rule and message wherever it
// is given (a Python method passes its argument as the option's text to CheckOptionValue).
#pragma once

#include <string>
#include <vector>

#include "cli/jobs/args.h"

namespace zan::cli {

OptionSpec ThreadsOption();          // --threads N: 0 (all cores) to 1024
OptionSpec SegmentOption();          // --segment NAME: not empty
OptionSpec ApertureOption();         // --aperture AX,AY: two numbers above 0 [mm]
OptionSpec DaGridOption();           // --grid EX,EY: two whole exponents from 1 to 10
OptionSpec OrbitIterationsOption();  // --iterations N of the orbit correction: 1 to 1000
OptionSpec SingularValuesOption();   // --singular-values NX[,NY]: whole numbers of at least 1
OptionSpec OrbitCutOption();         // --cut C of the Gaussian errors: at least 1 [rms]
OptionSpec MomentumRangeOption();    // --range PERCENT of a momentum scan: above 0, at most 100 [%]
OptionSpec MomentumStepsOption();    // --steps N of a momentum scan: 0 to 100000
OptionSpec JsonOption(const std::string& what);  // --json, printing `what`
OptionSpec OutOption(const std::string& what);   // --out DIR, writing `what` there

// Every declaration above, for the Python methods to find one by its option name.
std::vector<OptionSpec> SharedOptions();

}  // namespace zan::cli
