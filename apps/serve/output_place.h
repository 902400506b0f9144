// Where the web wizard's jobs go, and how its pages say so: decided once
// when the server starts, worded at every page in the language of the
// moment (a person switches it between wizards).
#pragma once

#include <string>

#include "hostlib/outputs/output_target.h"

namespace vorl::serve {

struct OutputPlace {
    enum class Kind { virtualPrinter, queue, device, pipe, file };
    Kind kind = Kind::virtualPrinter;
    std::string name;     // the queue, or the path of the device, pipe or file
    std::string capture;  // the virtual printer's capture file
};

// The place of the target the output model parsed (output_target.h).
OutputPlace outputPlace(const host::OutputTarget &target);

// "The jobs go to the file job.prn — nothing is printed unless ...": the
// start page's sentence.
std::string whereJobsGo(const OutputPlace &place);

// "Output: the file job.prn": the bar on top of every page.
std::string outputBar(const OutputPlace &place);

}  // namespace vorl::serve
