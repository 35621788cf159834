// Everything the driver code takes from the platform, as one include.
#pragma once

#include "winbase.h"
#include "wingdi.h"
#include "winreg.h"
#include "winspool.h"
#include "winuser.h"
#include "userenv.h"
