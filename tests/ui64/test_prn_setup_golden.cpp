// What a full set-up run of each kind leaves on the sample machine: the
// common settings INI, the flags INI, the printer data, the print-log
// registry key, the model database (the version file) and the copies
// fetched from a print server. The machine is a terminal server with
// configuration synchronisation on (its switch and the module double), and
// each run is wrapped as its callers wrap it, keeping the common settings.
//
// The expectations are worked out by hand from the run's steps and the
// sample package below; each row names the step that writes it. A row's
// kinds write the value; a kind that no row of the value names must leave
// it absent.

#include <string>
#include <vector>

#include "plat_test.h"
#include "settings/stg_bidi_flags.h"
#include "ui_fixture.h"
#include "winreg.h"

namespace {

const char kDriverDirHost[] = "C/Windows/System32/spool/drivers/x64/3/";
const WCHAR kFlagsIni[] = u"C:\\_quma\\QM00T171.ini";
const WCHAR kDatabase[] = u"C:\\Windows\\System32\\daver.ini";
const WCHAR kPrintLogKey[] = u"Software\\VORNE\\PrintLog";
// The server copy folder: the sanitised printer name in the common
// settings directory.
const WCHAR kCopyIni[] = u"C:\\_quma\\P1\\QM52T417.ini";
const WCHAR kCopyPreset[] = u"C:\\_quma\\P1\\pa.rsd";

// The sample package's model INI: a driver-name section with the single
// model, the extension library's name, the language section with a list
// version, bidirectional switches, colour-matching counters, the API use
// flag and job-merge and preview keys (the paths under their "2k" names,
// which every version from Windows 2000 on reads), printer information, no
// user lists, no default restore file and no installation keys. The
// installer INI gives the model's loader and version.
const char kModelIni[] =
    "[QUMA Sample Driver]\r\nModels=Sample 1\r\n"
    "[DriversFileName]\r\nDriverEDFileName=qumaexc.dll\r\n"
    "[us]\r\nRstVersion=321\r\nbIsBIDISupportForQUMAModel=1\r\nbIsBIDISupportForQUMA=0\r\n"
    "CmmMax=12\r\nCmmDefault=3\r\nCmmCount=9\r\nAPIUseFlag=1\r\n"
    "MergeKey=MK\r\nDrvDefJobMergePath=C:\\old\r\nDrvDefJobMergePath2k=C:\\Merge\r\n"
    "DrvDefPreviewPath2k=C:\\Preview\r\n"
    "[PrinterInformation]\r\nVORNEINFO=Sample information\r\n";
const char kInstallerIni[] = "[Sample 1]\r\nLoadDll32=QMLD64.DLL\r\nVersion32=9.1\r\n";

// The print server of the configuration-sync double (kind 17, the printer
// "SRV-P1" there): its flags INI, a settings INI naming one preset by a
// server path, that preset, and two device items of its printer data, the
// memory (256) and a tray paper of the wrong width (3 bytes for 2).
const char kServerScript[] =
    "[Files]\r\nQM00T171.ini=C:\\srv\\QM00T171.ini\r\nQM52T417.ini=C:\\srv\\QM52T417.ini\r\n"
    "pa.rsd=C:\\srv\\pa.rsd\r\n"
    "[PrinterData]\r\nRAM=00010000\r\nTray1Paper=090000\r\n";
const char kServerSettings[] = "[SRV-P1]\r\nCount=1\r\nPresetList0=D:\\srv\\_quma\\pa.rsd\r\n";

// Kinds as bits: the kinds that write a row.
enum : unsigned { K0 = 1u << 0, K1 = 1u << 1, K2 = 1u << 2, K5 = 1u << 5, K6 = 1u << 6, K7 = 1u << 7 };
const unsigned kAll = K0 | K1 | K2 | K5 | K6 | K7;
const unsigned kLocal = K0 | K1 | K5;  // kind 5 runs as kind 0
const unsigned kNone = 0;

const char kAbsent[] = "<absent>";

enum Place { SETTINGS, FLAGS, DATA, REGISTRY, DATABASE, COPY, PRESET_COPY };

struct Row {
    Place place;
    const WCHAR* section;  // INI section; unused for printer data and the registry
    const WCHAR* name;
    const char* value;     // INI text; printer data and registry "type:bytes:content"
    unsigned kinds;
};

// Printer data and registry values are shown as "type:size:content": text
// for REG_SZ and for binary entries that hold a name (up to its NUL),
// hex bytes for values up to 4 bytes.
const Row kGolden[] = {
    // Full migration into the common settings INI (every kind, step 12):
    // the lists' counts read with default 0, the version and the switches
    // copied as read (a missing switch as empty), the printer information.
    // The repair of step 25 finds the user sizes complete (step 15 filled
    // them) and the stamps incomplete, but neither file holds a stamp, so
    // both counts stay 0.
    {SETTINGS, u"us", u"FreeSizeCount", "0", kAll},
    {SETTINGS, u"us", u"StampCount", "0", kAll},
    {SETTINGS, u"us", u"RstVersion", "321", kAll},
    {SETTINGS, u"us", u"bIsBIDISupportForQUMAModel", "1", kAll},
    {SETTINGS, u"us", u"bIsBIDISupportForQUMAFont", "", kAll},
    {SETTINGS, u"us", u"bIsBIDISupportForQUMA", "0", kAll},
    {SETTINGS, u"PrinterInformation", u"VORNEINFO", "Sample information", kAll},
    // The migration's colour-matching copy: the model's capacity and
    // predefined count, and the list count set to the predefined count
    // (the model's own count is not taken).
    {SETTINGS, u"us", u"CmmMax", "12", kAll},
    {SETTINGS, u"us", u"CmmDefault", "3", kAll},
    {SETTINGS, u"us", u"CmmCount", "3", kAll},
    // Step 15: installing the model's files runs the initialisation of
    // the new settings file, which loads and saves again each of the ten
    // user sizes: none stored, so every item reads 0 (the name empty), and
    // each section is headed by the model description's version, 322.
    {SETTINGS, u"FreeSize0us", u"RstVersion", "322", kAll},
    {SETTINGS, u"FreeSize0us", u"wdmFreeSizeName", "", kAll},
    {SETTINGS, u"FreeSize0us", u"wdmFreeSizeWidth", "0", kAll},
    {SETTINGS, u"FreeSize9us", u"RstVersion", "322", kAll},
    {SETTINGS, u"FreeSize9us", u"wdmFreeSizeOrient", "0", kAll},
    {SETTINGS, u"FreeSize10us", u"RstVersion", "", kNone},
    // Step 20: the job-merge and preview keys of the model INI's language
    // section, every one written, empty or not; the paths from their "2k"
    // keys. "PresetRefresh" is "0" without printer data of that name.
    {SETTINGS, u"P1", u"MergeKey", "MK", kAll},
    {SETTINGS, u"P1", u"MergeSubKey", "", kAll},
    {SETTINGS, u"P1", u"MergeFilePath", "", kAll},
    {SETTINGS, u"P1", u"DrvDefJobMergePath", "C:\\Merge", kAll},
    {SETTINGS, u"P1", u"DrvDefPreviewPath", "C:\\Preview", kAll},
    {SETTINGS, u"P1", u"APIAPLInfo", "", kAll},
    {SETTINGS, u"P1", u"PresetRefresh", "0", kAll & ~K1},
    {SETTINGS, u"P1", u"DefaultRst", "", kNone},
    // Steps 15 and 20 end with the INI-stored option values of sections 3
    // and 1, after the keys: "APIUseFlag" holds the item's 0, not the model
    // INI's 1. The sample's defaults: the normal print method (0), the
    // seven action bits with a reset default set (127) as one group value,
    // never under their own keys; the working values 0 and empty.
    {SETTINGS, u"P1", u"APIUseFlag", "0", kAll},
    {SETTINGS, u"P1", u"PrnMethod", "0", kAll},
    {SETTINGS, u"P1", u"qdmAction", "127", kAll},
    {SETTINGS, u"P1", u"ACT_SECUREPRINT", "", kNone},
    {SETTINGS, u"P1", u"FrontFunc", "8", kAll},  // the sample's fit to the standard paper
    {SETTINGS, u"P1", u"OvlPath", "", kAll},
    // The sample's chapter limits: ten chapters, three tray groups.
    {SETTINGS, u"P1", u"ChapterMax", "10", kAll},
    {SETTINGS, u"P1", u"ChapterTrayMax", "3", kAll},
    {SETTINGS, u"P1", u"ChapterNum", "0", kAll},
    {SETTINGS, u"P1", u"ChapterUseTray1", "0", kAll},
    {SETTINGS, u"P1", u"ChapterPage", "", kAll},
    {SETTINGS, u"P1", u"ChapterPrint", "0", kAll},
    {SETTINGS, u"P1", u"ImageFormJob", "0", kAll},
    {SETTINGS, u"P1", u"ImageFormName", "", kAll},
    {SETTINGS, u"P1", u"ImageFormOrient", "1", kAll},  // the sample's default form orientation, portrait
    // The by-name pass after section 3: the chapter module lets only its
    // work items (996-1009) through, under their item names.
    {SETTINGS, u"P1", u"wdmChapterNum", "0", kAll},
    {SETTINGS, u"P1", u"wdmChapterUseTray8", "0", kAll},
    {SETTINGS, u"P1", u"wdmChapterMax", "", kNone},
    {SETTINGS, u"P1", u"wdmImageFormJob", "", kNone},
    // Step 22: a connection without the upgrade mark records the model
    // description's driver version text. Step 21: no installation keys, no
    // package mark.
    {SETTINGS, u"P1", u"DrvInstVersion", "7.68", K2 | K7},
    {SETTINGS, u"P1", u"PackInstallDone", "", kNone},
    // Step 14 clears the printer's flags INI section (seeded before the
    // run); another printer's section stays.
    {FLAGS, u"P1", u"BidiFlag", "", kNone},
    {FLAGS, u"P2", u"BidiFlag", "1", kAll},

    // Step 10: no help file in the driver record, so no name.
    {DATA, nullptr, u"HelpFileName", "", kNone},
    // Step 13, kinds other than 2: name, driver name, the model's font
    // table (three pairs) as the default set, 64-byte halves, a 2-byte count.
    {DATA, nullptr, u"QUMAPrinterName", "1:6:P1", kLocal},
    {DATA, nullptr, u"DriverName", "1:38:QUMA Sample Driver", kLocal},
    {DATA, nullptr, u"DefFontTableNum", "3:2:0300", kLocal},
    {DATA, nullptr, u"TTFontDefTable1", "3:64:Arial", kLocal},
    {DATA, nullptr, u"DevFontDefTable1", "3:64:Gothic", kLocal},
    {DATA, nullptr, u"TTFontDefTable3", "3:64:Courier New", kLocal},
    {DATA, nullptr, u"DevFontDefTable3", "3:64:Courier", kLocal},
    {DATA, nullptr, u"TTFontDefTable4", "", kNone},
    // Step 15, every kind: the initialisation run stores the font lists of
    // a new printer, the set-up context having loaded none: the model's
    // three device fonts and one cartridge font, and its three pairs as the
    // current substitution table (a count written after the entries too).
    {DATA, nullptr, u"DeviceFontNum", "3:2:0300", kAll},
    {DATA, nullptr, u"OptionFontNum", "3:2:0100", kAll},
    {DATA, nullptr, u"FontTableNum", "3:2:0300", kAll},
    {DATA, nullptr, u"LastFontTableNum", "3:2:0300", kAll},
    {DATA, nullptr, u"TTFontTable1", "3:64:Arial", kAll},
    {DATA, nullptr, u"DevFontTable3", "3:64:Courier", kAll},
    {DATA, nullptr, u"TTFontTable4", "", kNone},
    // Step 27.5: the output module and settings INI names without a
    // terminator, the rendering library's leaf and the extension library's
    // name from the model INI with one.
    {DATA, nullptr, u"SPLUserModePrinterDriver", "1:24:QM52T124.DLL", kLocal},
    {DATA, nullptr, u"DriverIniFileName", "1:24:QM52T417.ini", kLocal},
    {DATA, nullptr, u"DriverGRFileName", "1:22:qumagr.dll", kLocal},
    {DATA, nullptr, u"DriverEDFileName", "1:24:qumaexc.dll", kLocal},
    // Step 27.6: the bidirectional flags.
    {DATA, nullptr, u"BidiFlag", "3:4:00000000", kLocal},
    {DATA, nullptr, u"BidiExFlag", "3:4:00000000", kLocal},
    {DATA, nullptr, u"BidiFunc", "3:1:00", kLocal},
    // Step 15: the initialisation run of a printer that is not a client
    // connection stores every keyed device item (step 27.3 again for kinds
    // 0 and 1), at the model's defaults: text at full width, 1-, 2- and
    // 4-byte numbers, bit items as 4 bytes, the log switch as a DWORD, the
    // lock bits as their packed groups only.
    {DATA, nullptr, u"Tray1", "3:17:", kAll},
    {DATA, nullptr, u"RAM", "3:4:00000200", kAll & ~K1},  // 128 MB in KB: 131072 = 0x20000
    {DATA, nullptr, u"RAMType", "3:1:00", kAll},
    {DATA, nullptr, u"Duplex", "3:4:00000000", kAll},
    {DATA, nullptr, u"Tray1Paper", "3:2:0000", kAll},
    {DATA, nullptr, u"UserCodeUse", "3:1:00", kAll},
    {DATA, nullptr, u"Logging", "4:4:00000000", kAll},
    {DATA, nullptr, u"qdmLockInfo", "3:4:00000000", kAll},
    {DATA, nullptr, u"qdmLock000InfoBit", "3:1:00", kAll},
    {DATA, nullptr, u"LockDefault", "", kNone},
    // Step 31, kind 1 only: the first synchronisation stage with the
    // server. Its device items overwrite the local ones where the size is
    // the item's width (its 3-byte tray paper leaves "Tray1Paper" above);
    // the lists are fetched into the copy folder (not yet installed) and
    // marked pending, the presets to be refreshed. Connections (kind 2)
    // clear the server's information only once synchronised, which this
    // printer is not.
    {DATA, nullptr, u"RAM", "3:4:00010000", K1},
    {DATA, nullptr, u"PresetRefresh", "3:4:01000000", K1},
    {SETTINGS, u"P1", u"PresetRefresh", "1", K1},
    {DATA, nullptr, u"TivlenConnection", "3:4:01000000", K1},
    {DATA, nullptr, u"TivlenIni", "3:4:01000000", K1},
    {COPY, u"SRV-P1", u"Count", "1", K1},
    {COPY, u"tivlen", u"TivlenFlg", "1", K1},
    {PRESET_COPY, u"SRV-P1", u"qdmPresetName", "Draft", K1},
    // Step 27.4: the sample's defaults are not locked.
    {DATA, nullptr, u"LockDefaultData", "", kNone},
    // Step 28, without the upgrade mark: the log name for kinds other than
    // 2 (the rendering library's name with "log"), the print-log settings
    // for all of them (the Windows directory's "temp\PrintLog", 64).
    {DATA, nullptr, u"LogFileName", "1:22:qumagr.log", kLocal},
    {REGISTRY, nullptr, u"LogFileDirectory", "1:50:C:\\Windows\\temp\\PrintLog", kAll & ~K6},
    {REGISTRY, nullptr, u"MaxLogFileSize", "4:4:40000000", kAll & ~K6},

    // Step 23: local kinds register the single model; connections raise
    // an event no module answers, so nothing is registered.
    {DATABASE, u"Sample 1", u"LoadDll", "QMLD64.DLL", kLocal},
    {DATABASE, u"Sample 1", u"ResDll", "qx622d64.dll", kLocal},
    {DATABASE, u"Sample 1", u"Version", "9.1", kLocal},
};

std::string Show(DWORD type, const uint8_t* p, DWORD cb) {
    std::string out = std::to_string(type) + ":" + std::to_string(cb) + ":";
    if (type == REG_SZ || cb > 4) {
        std::u16string text;
        for (DWORD i = 0; i + 1 < cb; i += 2) {
            char16_t c = static_cast<char16_t>(p[i] | p[i + 1] << 8);
            if (c == 0) break;
            text += c;
        }
        return out + Narrow(text);
    }
    static const char digits[] = "0123456789abcdef";
    for (DWORD i = 0; i < cb; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

class PrnSetupGolden : public UiPrinterTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override {
        UiPrinterTest::SetUp();
        WriteHostFile(std::string(kDriverDirHost).append("QM52T419.ini"), kModelIni);
        WriteHostFile(std::string(kDriverDirHost).append("QMINST.INI"), kInstallerIni);
        WritePrivateProfileStringW(u"P1", u"BidiFlag", u"1", kFlagsIni);
        WritePrivateProfileStringW(u"P2", u"BidiFlag", u"1", kFlagsIni);
        // A terminal server with the synchronisation switch and module.
        InstallConfigSyncOnTerminalServer();
        WriteHostFile("C/NWBIDISS.ini", kServerScript);
        WriteHostFile("C/srv/QM00T171.ini", "[SRV-P1]\r\nBidiFlag=1\r\n");
        WriteHostFile("C/srv/QM52T417.ini", kServerSettings);
        WriteHostFile("C/srv/pa.rsd", "[SRV-P1]\r\nqdmPresetName=Draft\r\n");
    }

    // Whether some row of the same value names the kind.
    static bool Named(const Row& row, uint32_t kind) {
        const std::u16string section = row.section != nullptr ? row.section : u"";
        for (const Row& other : kGolden)
            if (other.place == row.place && (other.kinds & (1u << kind)) != 0 && std::u16string(other.name) == row.name &&
                std::u16string(other.section != nullptr ? other.section : u"") == section)
                return true;
        return false;
    }

    std::string Found(const Row& row) const {
        if (row.place == DATA) {
            Stored s = Read(row.name);
            return s.rc == ERROR_SUCCESS ? Show(s.type, s.bytes.data(), static_cast<DWORD>(s.bytes.size())) : kAbsent;
        }
        if (row.place == REGISTRY) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPrintLogKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kAbsent;
            uint8_t data[512] = {};
            DWORD type = 0, cb = sizeof data;
            LSTATUS rc = RegQueryValueExW(key, row.name, nullptr, &type, data, &cb);
            RegCloseKey(key);
            return rc == ERROR_SUCCESS ? Show(type, data, cb) : kAbsent;
        }
        const WCHAR* file = row.place == SETTINGS      ? kSampleSettingsIni
                            : row.place == FLAGS       ? kFlagsIni
                            : row.place == COPY        ? kCopyIni
                            : row.place == PRESET_COPY ? kCopyPreset
                                                       : kDatabase;
        return Narrow(Ini(row.section, row.name, file));
    }
};

TEST_P(PrnSetupGolden, LeavesTheDerivedSettings) {
    const uint32_t kind = GetParam();
    {
        PrnSetupScope setup;
        ASSERT_TRUE(PrnRunPrinterSetup(printer_, nullptr, kind));
    }
    for (const Row& row : kGolden) {
        const bool written = (row.kinds & (1u << kind)) != 0;
        if (!written && Named(row, kind)) continue;  // another row gives this kind's value
        EXPECT_EQ(Found(row), written ? row.value : kAbsent)
            << "kind " << kind << ", " << Narrow(row.section != nullptr ? row.section : u"") << " " << Narrow(row.name);
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, PrnSetupGolden,
                         ::testing::Values(PRN_SETUP_DRIVER_DEFAULT, PRN_SETUP_INITIALIZE, PRN_SETUP_CONNECTION,
                                           PRN_SETUP_INSTALL_KEYS, PRN_SETUP_UPGRADE, PRN_SETUP_FIRST_USE));

}  // namespace
