// The sheet data shipped with the program is a stand-in: it lets a wizard run
// end to end on the virtual printer but aligns nothing. Printed on a real
// printer, and the values read off it saved, it would store wrong settings,
// so every host asks here before it lets a horizontal alignment reach one.
#pragma once

#include <string>

#include "hostlib/session/resources.h"

namespace vorl::host {

// True when the file at path starts with the stand-in marker the shipped
// sheet files carry ("DEMO BLACK SHEET DATA - stand-in ..."), wherever it
// was copied to. False for any other file, and for one that cannot be read
// (the resource checks report those).
bool isStandInSheet(const std::string &path);

// True when the file at path is a regular file of 0 bytes: an empty sheet
// holds no printer data either, so it is kept from a printer as the stand-in
// is. False for any other file and for one that cannot be examined.
bool isEmptySheet(const std::string &path);

// True when the sheet data of slot 2 or 3 of resources is the stand-in or
// empty: the
// drivers of wizard_run.h then withhold the horizontal alignments from a
// printer (see there).
bool hasStandInSheets(const Resources &resources);

}  // namespace vorl::host
