// The statement keyword table of the description file and the entry points
// that use it: dispatch, the compile of a data file and new builds.
//
// MdlDispatchStatementWith (mdl_reader.cpp) finds a keyword's row through the
// table's hash index, built on first use; keywords compare exactly and
// case-sensitively. Takes no lock itself.
#include <iterator>

#include "model/mdl_build.h"
#include "model/mdl_name_hash.h"

namespace {

// keyword, handler (row + 1 is what ModelBuild::lastKeyword remembers)
const DescKeywordRow kStatementRows[] = {
    {"FileVersion", MdlStmtFileVersion},      //  0 header: version text
    {"OpenUI", MdlStmtOpenUI},                //  1 opens a feature block
    {"CloseUI", MdlStmtCloseUI},              //  2 closes it
    {"NumericValue", MdlStmtNumericValue},    //  3 in a Numeric block
    {"StringValue", MdlStmtStringValue},      //  4 in a String block
    {"PageValue", MdlStmtPageValue},          //  5 in a PickPage block: printable area
    {"PageMMValue", MdlStmtPageMMValue},      //  6 in a PickPage block: paper size
    {"SlotPaper", MdlStmtSlotPaper},          //  7 in a PickSlot block
    {"OptionCommand", MdlStmtOptionCommand},  //  8 in any block: prefix and suffix
    {"CommandGroup", MdlStmtCommandGroup},    //  9 header: command group
    {"DeviceFonts", MdlStmtDeviceFonts},      // 10 header: device fonts
    {"FontCartridge", MdlStmtFontCartridge},  // 11 header: cartridge fonts
    {"TTFS", MdlStmtTTFS},                    // 12 in a FontTbl block
    {"CommandString", MdlStmtCommandString},  // 13 numbered command text
    {"Judge", MdlStmtJudge},                  // 14 rule: judge
    {"Item", MdlStmtItem},                    // 15 rule: per-choice judges
    {"Action", MdlStmtAction},                // 16 rule: settings to apply
    {"Transact", MdlStmtTransact},            // 17 rule: guarded actions
    {"AlertAction", MdlStmtAlertAction},      // 18 rule: alert button actions
    {"Alert", MdlStmtAlert},                  // 19 rule: guarded messages
    {"Exclusive", MdlStmtExclusive},          // 20 rule: feature rule sets
    {"UIResDLLName", MdlStmtUiResDllName},    // 21 header: resource module
    {"ExcDepDLLName", MdlStmtExcDepDllName},  // 22 header: dependent module
};
static_assert(std::size(kStatementRows) == 23);

const MdlNameHash* keyword_index(void) {
    static const MdlNameHash index(static_cast<uint32_t>(std::size(kStatementRows)),
                                   [](uint32_t row) { return kStatementRows[row].keyword; });
    return &index;
}

const MdlStatementTable kProductionTable = {
    kStatementRows,
    static_cast<uint32_t>(std::size(kStatementRows)),
    MdlStmtChoice,
    MdlStmtDefaultFeature,
    MdlBeginCompile,
    MdlEndCompile,
    MdlFreeFeatureNodes,
    MdlFreeRuleLists,
    MdlFreeCommandRecords,
    MdlDumpFeatures,
    MdlDumpRules,
    MdlDumpCommands,
    keyword_index,
};

}  // namespace

const MdlStatementTable* MdlProductionStatementTable(void) { return &kProductionTable; }

ModelBuild* MdlNewModelBuild(void) { return MdlNewModelBuildWith(&kProductionTable); }

int MdlDispatchStatement(ModelBuild* build, StatementTokens* tokens) {
    return MdlDispatchStatementWith(&kProductionTable, build, tokens);
}

ModelBuild* MdlCompileDescriptionFile(LPCWSTR path) { return MdlCompileDescriptionFileWith(&kProductionTable, path); }
