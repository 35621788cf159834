/* A caller's program in C against the PJL command constraint interface: only
 * the public header and the exported functions. Each case answers NULL when
 * it holds, else what went wrong; test_exc_c_program.cpp runs them on the
 * installed sample printer "P1". */
#include <stdio.h>
#include <string.h>

#include "qumaexc.h"

#define BASE_LINES                                                                    \
    "@PJL SET APLPAGESIZE = A4 \r\n@PJL SET APLPAGELAYOUT = PORTRAIT \r\n"            \
    "@PJL SET PAPER = A4 \r\n@PJL SET TRAY = TRAY1 \r\n"

#define CHECK(cond, what) \
    do {                  \
        if (!(cond)) {    \
            result = what; \
            goto done;    \
        }                 \
    } while (0)

const char* ExcCaseBaseWithoutTray(void) {
    const char* result = NULL;
    int32_t change = 77, needed = 77;
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    CHECK(ExcSetCommandBase(h, "@PJL SET APLPAGESIZE = A4 \r\n@PJL SET APLPAGELAYOUT = PORTRAIT \r\n"
                               "@PJL SET PAPER = A4 \r\n", &change) == -2, "a base without TRAY was taken");
    CHECK(change == 0, "change length after a refused base");
    CHECK(ExcUpdateCommand(h, "@PJL SET TRAY = TRAY1 \r\n", &change) == 0, "an update without base was taken");
    CHECK(ExcGetCommandBase(h, 0, NULL, &needed) == 0 && needed == 0, "a refused base is stored");
    CHECK(ExcSetCommandBase(h, NULL, &change) == -2, "a null base");
    CHECK(ExcSetCommandBase(h, "", &change) == -2, "an empty base");
    CHECK(ExcSetCommandBase(h, BASE_LINES "@PJL SET COPIES=2 \r\n", &change) == -1, "a bad line in a base");
    CHECK(ExcSetCommandBase(h, BASE_LINES, &change) >= 0, "the base is refused");
done:
    ExcFreeExclusive(h);
    return result;
}

const char* ExcCaseBufferProtocol(void) {
    const char* result = NULL;
    char buf[4096];
    int32_t needed = -1, change = 0;
    QumaDevmodeA small[1];
    static unsigned char big[2000];
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    CHECK(ExcSetCommandBase(h, BASE_LINES, &change) >= 0, "the base is refused");
    /* Size first, nothing written into a short or null buffer. */
    CHECK(ExcGetCommandBase(h, 0, NULL, &needed) == 1 && needed > 1, "base size");
    memset(buf, 'x', sizeof buf);
    CHECK(ExcGetCommandBase(h, needed - 1, buf, &needed) == 1 && buf[0] == 'x', "short buffer written");
    CHECK(ExcGetCommandBase(h, (int32_t)sizeof buf, NULL, &needed) == 1, "null buffer taken as big enough");
    CHECK(ExcGetCommandBase(h, needed, buf, &needed) == 0 && buf[needed - 1] == 0 && buf[needed] == 'x', "base copy");
    needed = -1;
    CHECK(ExcGetCommandValue(h, "TRAY", 0, 0, NULL, &needed) == 1 && needed > 2, "value list size");
    CHECK(ExcGetCommandValue(h, "TRAY", 0, needed, buf, &needed) == 0 && buf[needed - 1] == 0 && buf[needed - 2] == 0,
          "value list ends with two NULs");
    CHECK(ExcGetCommandValue(h, "NOSUCH", 0, sizeof buf, buf, &needed) == 0 && needed == 0, "unknown name");
    CHECK(ExcGetPrinterOption(h, "OUTBIN", sizeof buf, buf, &needed) == 0 && needed == 0, "OUTBIN offers nothing");
    CHECK(ExcGetCommandChange(NULL, 0, NULL, &needed) == -1, "null handle");
    /* The driver's device mode: its size first, whatever the flags. */
    CHECK(ExcGetDriverDevmode("P1", 7, 100, small, &needed) == 1 && needed == QUMA_DRIVER_DEVMODEA_SIZE, "devmode size");
    CHECK(ExcGetDriverDevmode("P1", 1, (int32_t)sizeof big, NULL, &needed) == 1, "devmode into null");
    CHECK(ExcGetDriverDevmode("P1", 2, (int32_t)sizeof big, (QumaDevmodeA*)big, &needed) == -1, "devmode flags 2");
    CHECK(ExcGetIniFileName("P1", 0, NULL, &needed) == 1 && needed > 4, "ini name size");
    CHECK(ExcGetIniFileName("P1", needed, buf, &needed) == 0 && strstr(buf, ".ini") != NULL, "ini name");
    CHECK(ExcGetIniFileName("no such printer", sizeof buf, buf, &needed) == -1, "ini name of no printer");
done:
    ExcFreeExclusive(h);
    return result;
}

const char* ExcCaseUpdates(void) {
    const char* result = NULL;
    char buf[4096];
    int32_t needed = -1, change = -1;
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    CHECK(ExcSetCommandBase(h, BASE_LINES "@PJL SET DUPLEX = OFF \r\n", &change) >= 0, "the base is refused");
    ExcGetCommandChange(h, sizeof buf, buf, &needed);
    change = 55;
    CHECK(ExcUpdateCommand(h, NULL, &change) == 0 && change == 55, "null update line");
    CHECK(ExcUpdateCommand(h, "@PJL SET NUP = 2IN1P1 \r\n", &change) == 0 && change == 0, "an update of a variable the base lacks");
    CHECK(ExcUpdateCommand(h, "@PJL SET TRAY=TRAY1 \r\n", &change) == -1, "a bad update line");
    CHECK(ExcUpdateCommand(h, "@PJL SET TRAY = TRAY1 \r\n", &change) == 0 && change == 0, "an update to the same value");
    CHECK(ExcGetCommandChange(h, sizeof buf, buf, &needed) == 0 && needed == 0, "a change where none is");
done:
    ExcFreeExclusive(h);
    return result;
}
