/* A caller's program in C against the PJL command constraint interface: only
 * the public header and the exported functions. Each case answers NULL when
 * it holds, else what went wrong; test_exc_c_program.cpp runs them on the
 * installed sample printer "P1", whose stored settings it prepares first:
 * a sample (proof) job, and stored stamps 0 (text "DRAFT") and 1 (image). */
#include <stdio.h>
#include <string.h>

#include "qumaexc.h"

/* Adjacent literals are joined at compile time, so name and value must be string literals.
   L("COPIES", "2") becomes "@PJL SET COPIES = 2 \r\n", the spacing in which a stored base is
   handed back. The result is itself a literal, so sizeof on it counts the text and its NUL. */
#define L(name, value) "@PJL SET " name " = " value " \r\n"

/* The smallest base these cases use. Leaving out TRAY alone turns the answer into -2, as
   ExcCaseBaseWithoutTray shows. Further lines are appended by writing another literal after it. */
#define BASE_LINES                                                                    \
    "@PJL SET APLPAGESIZE = A4 \r\n@PJL SET APLPAGELAYOUT = PORTRAIT \r\n"            \
    "@PJL SET PAPER = A4 \r\n@PJL SET TRAY = ALL \r\n"

/* Needs a local named result and a label done in the calling function. The first failed condition
   sets the answer and skips the later steps, yet still passes the release of the handle. The
   message is returned to the caller, so it must outlive the function, as a literal does. */
#define CHECK(cond, what) \
    do {                  \
        if (!(cond)) {    \
            result = what; \
            goto done;    \
        }                 \
    } while (0)

/* Walks one handle through refusals and then a good base, so it also shows that a refused base
   leaves the handle usable. The answers differ by cause: -2 for a base that is null, empty or
   lacks TRAY, -1 for a malformed line. */
const char* ExcCaseBaseWithoutTray(void) {
    const char* result = NULL;
    /* Starting at 77 makes a zero seen later proof that the call wrote it. */
    int32_t change = 77, needed = 77;
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    CHECK(ExcSetCommandBase(h, "@PJL SET APLPAGESIZE = A4 \r\n@PJL SET APLPAGELAYOUT = PORTRAIT \r\n"
                               "@PJL SET PAPER = A4 \r\n", &change) == -2, "a base without TRAY was taken");
    CHECK(change == 0, "change length after a refused base");
    CHECK(ExcUpdateCommand(h, "@PJL SET TRAY = TRAY1 \r\n", &change) == 0, "an update without base was taken");
    /* Answer 0 with needed 0 means there is nothing to fetch; a base waiting for a larger buffer
       would answer 1. */
    CHECK(ExcGetCommandBase(h, 0, NULL, &needed) == 0 && needed == 0, "a refused base is stored");
    CHECK(ExcSetCommandBase(h, NULL, &change) == -2, "a null base");
    CHECK(ExcSetCommandBase(h, "", &change) == -2, "an empty base");
    /* The base lines are complete here, so -1 can only come from "COPIES=2". A blank before the
       equals sign is what counts: ExcCaseStoredBase gets "=PORTRAIT" accepted with a blank on the
       left only. */
    CHECK(ExcSetCommandBase(h, BASE_LINES "@PJL SET COPIES=2 \r\n", &change) == -1, "a bad line in a base");
    CHECK(ExcSetCommandBase(h, BASE_LINES, &change) >= 0, "the base is refused");
done:
    ExcFreeExclusive(h);
    return result;
}

/* Getters share one protocol: 1 and the size in needed when the buffer is short or null, 0 once
   the text is copied, -1 for a bad argument. The steps build on each other, since needed from one
   call is the size passed to the next. */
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
    /* The fill makes any byte the library writes visible in the checks below. */
    memset(buf, 'x', sizeof buf);
    CHECK(ExcGetCommandBase(h, needed - 1, buf, &needed) == 1 && buf[0] == 'x', "short buffer written");
    CHECK(ExcGetCommandBase(h, (int32_t)sizeof buf, NULL, &needed) == 1, "null buffer taken as big enough");
    /* The size includes the closing NUL, so that NUL sits at needed - 1, and the 'x' still at
       needed shows that nothing was written past it. */
    CHECK(ExcGetCommandBase(h, needed, buf, &needed) == 0 && buf[needed - 1] == 0 && buf[needed] == 'x', "base copy");
    needed = -1;
    /* An entry of at least one character plus the two closing NULs takes more than two bytes. */
    CHECK(ExcGetCommandValue(h, "TRAY", 0, 0, NULL, &needed) == 1 && needed > 2, "value list size");
    CHECK(ExcGetCommandValue(h, "TRAY", 0, needed, buf, &needed) == 0 && buf[needed - 1] == 0 && buf[needed - 2] == 0,
          "value list ends with two NULs");
    /* An unknown name counts as an empty list, not as an error. */
    CHECK(ExcGetCommandValue(h, "NOSUCH", 0, sizeof buf, buf, &needed) == 0 && needed == 0, "unknown name");
    CHECK(ExcGetPrinterOption(h, "OUTBIN", sizeof buf, buf, &needed) == 0 && needed == 0, "OUTBIN offers nothing");
    CHECK(ExcGetCommandChange(NULL, 0, NULL, &needed) == -1, "null handle");
    /* The driver's device mode: its size first, whatever the flags. */
    CHECK(ExcGetDriverDevmode("P1", 7, 100, small, &needed) == 1 && needed == QUMA_DRIVER_DEVMODEA_SIZE, "devmode size");
    CHECK(ExcGetDriverDevmode("P1", 1, (int32_t)sizeof big, NULL, &needed) == 1, "devmode into null");
    /* The size is judged before the flags: 7 with a short buffer got the size answer above. To
       reach the -1 for flags 2, big must hold at least QUMA_DRIVER_DEVMODEA_SIZE bytes. */
    CHECK(ExcGetDriverDevmode("P1", 2, (int32_t)sizeof big, (QumaDevmodeA*)big, &needed) == -1, "devmode flags 2");
    CHECK(ExcGetIniFileName("P1", 0, NULL, &needed) == 1 && needed > 4, "ini name size");
    CHECK(ExcGetIniFileName("P1", needed, buf, &needed) == 0 && strstr(buf, ".ini") != NULL, "ini name");
    CHECK(ExcGetIniFileName("no such printer", sizeof buf, buf, &needed) == -1, "ini name of no printer");
done:
    ExcFreeExclusive(h);
    return result;
}

/* Covers updates that leave the base as it is. They answer 0, and only a malformed line answers
   -1. */
const char* ExcCaseUpdates(void) {
    const char* result = NULL;
    char buf[4096];
    int32_t needed = -1, change = -1;
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    CHECK(ExcSetCommandBase(h, BASE_LINES "@PJL SET DUPLEX = OFF \r\n", &change) >= 0, "the base is refused");
    /* Reads away a change the base itself may have left, so that the last check sees only what the
       updates did. */
    ExcGetCommandChange(h, sizeof buf, buf, &needed);
    /* A null line must leave this 55 alone, whereas the updates after it that answer 0 write a 0. */
    change = 55;
    CHECK(ExcUpdateCommand(h, NULL, &change) == 0 && change == 55, "null update line");
    CHECK(ExcUpdateCommand(h, "@PJL SET NUP = 2IN1P1 \r\n", &change) == 0 && change == 0, "an update of a variable the base lacks");
    CHECK(ExcUpdateCommand(h, "@PJL SET TRAY=TRAY1 \r\n", &change) == -1, "a bad update line");
    CHECK(ExcUpdateCommand(h, "@PJL SET TRAY = ALL \r\n", &change) == 0 && change == 0, "an update to the same value");
    CHECK(ExcGetCommandChange(h, sizeof buf, buf, &needed) == 0 && needed == 0, "a change where none is");
done:
    ExcFreeExclusive(h);
    return result;
}

/* The text a getter answers, into buf (at most size bytes); NULL when the
 * size query and the copy do not agree with the protocol. */
typedef int (*Getter)(ExcHandle* h, const char* name, int32_t size, char* buffer, int32_t* needed);

/* Returns buf, holding "" when no base is stored, or NULL when the answers break the protocol.
   Callers can so tell an empty base from a failure. */
static const char* fetch_base(ExcHandle* h, char* buf, int32_t size) {
    int32_t needed = -1;
    int rc = ExcGetCommandBase(h, 0, NULL, &needed);
    if (needed == 0) {
        buf[0] = 0;
        return rc == 0 ? buf : NULL;
    }
    /* The order matters: needed is compared with size before the copy, which is then given exactly
       needed bytes and no slack. */
    if (rc != 1 || needed > size || ExcGetCommandBase(h, needed, buf, &needed) != 0) return NULL;
    return buf;
}

/* Works as fetch_base does, but a successful copy uses the change up, so a second call yields "".
   The size query before it must not use it up. */
static const char* fetch_change(ExcHandle* h, char* buf, int32_t size) {
    int32_t needed = -1;
    int rc = ExcGetCommandChange(h, 0, NULL, &needed);
    if (needed == 0) {
        buf[0] = 0;
        return rc == 0 ? buf : NULL;
    }
    if (rc != 1 || needed > size || ExcGetCommandChange(h, needed, buf, &needed) != 0) return NULL;
    return buf;
}

/* The list a value getter answers, entries joined by "|" into out. */
static int fetch_list(ExcHandle* h, const char* name, int filtered, int option, char* out, size_t size) {
    char buf[2048];
    int32_t needed = -1;
    /* With option set, filtered has no effect, because ExcGetPrinterOption takes no such argument. */
    int rc = option ? ExcGetPrinterOption(h, name, 0, NULL, &needed) : ExcGetCommandValue(h, name, filtered, 0, NULL, &needed);
    /* n is the write position in out, i the read position in buf. */
    size_t n = 0, i = 0;
    out[0] = 0;
    if (needed == 0) return rc == 0;
    if (rc != 1 || needed > (int32_t)sizeof buf) return 0;
    rc = option ? ExcGetPrinterOption(h, name, needed, buf, &needed) : ExcGetCommandValue(h, name, filtered, needed, buf, &needed);
    if (rc != 0 || buf[needed - 1] != 0 || buf[needed - 2] != 0) return 0;
    /* The bound leaves out the list's final NUL. For LEFT, RIGHT, TOP needed is 5 + 6 + 4 + 1 =
       16; i runs 0, 5, 11 and stops at 15. */
    while (i < (size_t)needed - 1) {
        size_t len = strlen(buf + i);
        /* The 2 is room for the separator and the NUL. */
        if (n + len + 2 > size) return 0;
        if (n > 0) out[n++] = '|';
        /* Copying the NUL too keeps out terminated after each entry; the next separator overwrites
           it. */
        memcpy(out + n, buf + i, len + 1);
        n += len;
        i += len + 1;
    }
    return 1;
}

const char* ExcCaseStoredBase(void) {
    const char* result = NULL;
    char buf[4096];
    int32_t change = -1;
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    /* Unknown and query-only lines are dropped, spacing is normalised, the
     * caller's order kept; duplex off with a binding kept is agreed as given
     * (the duplex switch is the caller's). */
    CHECK(ExcSetCommandBase(h, "@PJL SET FOO = 1 \r\n@PJL   SET TRAY =  ALL\r\n" L("COPIES", "2")
                               "@PJL SET APLPAGELAYOUT =PORTRAIT \r\n" L("MEMORYSIZE", "64") L("PAPER", "A4")
                               L("APLPAGESIZE", "A4") L("COLLATE", "OFF") L("BINDING", "LEFT") L("DUPLEX", "OFF"),
                          &change) == 0, "base answer");
    CHECK(fetch_base(h, buf, sizeof buf) != NULL, "base fetch");
    CHECK(strcmp(buf, L("TRAY", "ALL") L("COPIES", "2") L("APLPAGELAYOUT", "PORTRAIT") L("PAPER", "A4")
                      L("APLPAGESIZE", "A4") L("COLLATE", "OFF") L("BINDING", "LEFT") L("DUPLEX", "OFF")) == 0,
          "stored base");
    CHECK(change == 0, "change length");
    CHECK(fetch_change(h, buf, sizeof buf) != NULL && buf[0] == 0, "a change for a base agreed as given");
    /* Binding and booklet in either order agree on the same base. */
    CHECK(ExcSetCommandBase(h, BASE_LINES L("DUPLEX", "ON") L("BOOKLET", "BOOKLETF") L("BINDING", "LEFT"), &change) >= 0,
          "booklet first");
    /* Only the presence of both lines is checked, not their order or the rest of the base. */
    CHECK(fetch_base(h, buf, sizeof buf) != NULL && strstr(buf, L("BINDING", "LEFT")) != NULL &&
              strstr(buf, L("BOOKLET", "BOOKLETF")) != NULL, "booklet first: base");
    CHECK(ExcSetCommandBase(h, BASE_LINES L("DUPLEX", "ON") L("BINDING", "LEFT") L("BOOKLET", "BOOKLETF"), &change) >= 0,
          "binding first");
    CHECK(fetch_base(h, buf, sizeof buf) != NULL && strstr(buf, L("BINDING", "LEFT")) != NULL &&
              strstr(buf, L("BOOKLET", "BOOKLETF")) != NULL, "binding first: base");
    CHECK(ExcUpdateCommand(h, L("BINDING", "LEFT"), &change) == 0 && change == 0, "the same binding moves nothing");
done:
    ExcFreeExclusive(h);
    return result;
}

const char* ExcCaseChangeTexts(void) {
    const char* result = NULL;
    char buf[4096];
    int32_t change = -1, needed = -1;
    char token[301];
    /* The longest line built here takes 18 + 300 + 3 characters and a NUL, 322 bytes. */
    char line[400];
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    /* Reverted by the rules (a booklet on A3 is bound at the top, never on
     * the right): the base's value. */
    CHECK(ExcSetCommandBase(h, L("APLPAGESIZE", "A3") L("APLPAGELAYOUT", "PORTRAIT") L("PAPER", "SAME")
                               L("TRAY", "ALL") L("DUPLEX", "ON") L("BOOKLET", "BOOKLETC") L("BINDING", "TOP"),
                          &change) == 0, "the booklet base is refused");
    CHECK(ExcUpdateCommand(h, L("BINDING", "RIGHT"), &change) == 1, "revert answer");
    /* The change length counts the NUL: 25 characters and one more make 26, which is also what
       sizeof gives. */
    CHECK(change == (int32_t)sizeof L("BINDING", "TOP"), "revert change length");
    CHECK(fetch_change(h, buf, sizeof buf) != NULL && strcmp(buf, L("BINDING", "TOP")) == 0, "revert change text");
    CHECK(ExcGetCommandChange(h, sizeof buf, buf, &needed) == 0 && needed == 0, "the change is read once");
    CHECK(ExcSetCommandBase(h, BASE_LINES L("DUPLEX", "ON") L("BINDING", "LEFT") L("COPIES", "3"), &change) >= 0,
          "the base is refused");
    /* Clears any change left by setting this base, so the text compared below comes from the
       COPIES update alone. */
    fetch_change(h, buf, sizeof buf);
    /* Moved to a third value: a sample job prints at least two copies. */
    CHECK(ExcUpdateCommand(h, L("COPIES", "1"), &change) == 1, "third value answer");
    /* The text carries 2, neither the 3 of the base nor the 1 asked for. */
    CHECK(fetch_change(h, buf, sizeof buf) != NULL && strcmp(buf, L("COPIES", "2")) == 0, "third value change text");
    CHECK(fetch_base(h, buf, sizeof buf) != NULL && strstr(buf, L("COPIES", "2")) != NULL, "the base follows");
    /* A 300-byte token is a grammar error and overflows nothing. */
    memset(token, 'A', 300);
    token[300] = 0;
    sprintf(line, "@PJL SET COPIES = %s \r\n", token);
    CHECK(ExcUpdateCommand(h, line, &change) == -1, "a long value");
    sprintf(line, "@PJL SET %s = 1 \r\n", token);
    CHECK(ExcUpdateCommand(h, line, &change) == -1, "a long name");
    /* COPIES is already 2 in the base, so with its line end this would be an update to the same
       value; the missing end alone makes it -1. */
    CHECK(ExcUpdateCommand(h, "@PJL SET COPIES = 2", &change) == -1, "a line without CR LF");
done:
    ExcFreeExclusive(h);
    return result;
}

/* Reads lists and values against a base that has DUPLEX and BINDING but neither NUP nor FORCEFEED,
   which is why both filtered lists come back empty. */
const char* ExcCaseQueries(void) {
    const char* result = NULL;
    char list[2048];
    char buf[4096];
    int32_t change = -1, needed = -1;
    ExcHandle* h = ExcGetExclusive("P1");
    CHECK(h != NULL, "no handle");
    CHECK(ExcSetCommandBase(h, BASE_LINES L("DUPLEX", "ON") L("BINDING", "LEFT"), &change) >= 0, "the base is refused");
    CHECK(fetch_list(h, "APLPAGELAYOUT", 0, 0, list, sizeof list) && strcmp(list, "PORTRAIT|LANDSCAPE") == 0, "full list");
    CHECK(fetch_list(h, "BINDING", 0, 0, list, sizeof list) && strcmp(list, "LEFT|RIGHT|TOP") == 0, "binding list");
    CHECK(fetch_list(h, "COPIES", 0, 0, list, sizeof list) && strcmp(list, "1|999|0") == 0, "numbers of the model");
    CHECK(fetch_list(h, "FORCEFEED", 1, 0, list, sizeof list) && list[0] == 0, "filtered FORCEFEED");
    CHECK(fetch_list(h, "NUP", 1, 0, list, sizeof list) && list[0] == 0, "filtered list of a variable the base lacks");
    CHECK(fetch_list(h, "APLPAGELAYOUT", 1, 0, list, sizeof list) && strstr(list, "PORTRAIT") != NULL, "filtered list");
    /* Nine characters cover "ALL|TRAY1" only, so further trays may follow. */
    CHECK(fetch_list(h, "TRAY", 0, 1, list, sizeof list) && strncmp(list, "ALL|TRAY1", 9) == 0, "TRAY options");
    /* The installed memory answers its choice name; the user code is not in use. */
    CHECK(ExcGetPrinterValue(h, "MEMORYSIZE", 0, NULL, &needed) == 1 && needed == 4, "memory size");
    CHECK(ExcGetPrinterValue(h, "MEMORYSIZE", needed, buf, &needed) == 0 && strcmp(buf, "128") == 0, "memory value");
    needed = -1;
    CHECK(ExcGetPrinterValue(h, "USERCODE", sizeof buf, buf, &needed) == 0 && needed == 0, "user code not in use");
    /* The stored stamps: one text stamp, its lines then two NULs. */
    CHECK(ExcGetWaterMarkList(h, 0, 0, NULL, &needed) == 1, "watermark size");
    CHECK(needed < (int32_t)sizeof buf && ExcGetWaterMarkList(h, 0, needed, buf, &needed) == 0, "watermark list");
    /* The 28 characters are the whole first line, which has no blank before CR LF, unlike lines
       made by L. A strlen of needed - 2 proves that no NUL separates the lines of the stamp. */
    CHECK(strncmp(buf, "@PJL SET WMKTEXT = \"DRAFT\"\r\n", 28) == 0 && buf[needed - 1] == 0 && buf[needed - 2] == 0 &&
              strlen(buf) == (size_t)needed - 2, "watermark lines");
    /* Offset 9 is the length of "@PJL SET ", so WMKIMAGE must be the variable of the very first
       line. */
    CHECK(ExcGetWaterMarkList(h, 1, sizeof buf, buf, &needed) == 0 && strstr(buf, "WMKIMAGE") == buf + 9, "image stamps");
done:
    ExcFreeExclusive(h);
    return result;
}
