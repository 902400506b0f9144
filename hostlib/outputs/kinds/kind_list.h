// The kinds of output, one line each, in the order a value is offered to
// them (output_kind.h): a kind that takes a value by its text comes before
// the path kinds, and the device kind before the file kind (a missing path
// under /dev is a missing printer, not a file to create). A new kind is a
// file in this folder defining the function named here, and its line.
VORL_OUTPUT_KIND(standardOutputKind)
VORL_OUTPUT_KIND(queueKind)
VORL_OUTPUT_KIND(socketKind)
VORL_OUTPUT_KIND(deviceKind)
VORL_OUTPUT_KIND(fifoKind)
VORL_OUTPUT_KIND(fileKind)
VORL_OUTPUT_KIND(virtualPrinterKind)
VORL_OUTPUT_KIND(discardKind)
