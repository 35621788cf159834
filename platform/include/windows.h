// Everything the driver code takes from the platform, as one include.
#pragma once

#include "winbase.h"
#include "commdlg.h"
#include "wingdi.h"
#include "winreg.h"
#include "winspool.h"
#include "winuser.h"
#include "userenv.h"
