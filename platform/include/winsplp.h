// The spooler's calls for print providers and printer drivers
// (RevertToPrinterSelf, ImpersonatePrinterClient): the stand-in declares
// them with the rest of its spooler, in winspool.h.
#pragma once

#include "winspool.h"
