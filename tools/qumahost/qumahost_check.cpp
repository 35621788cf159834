// qumahost model ROOT --check: the faults of a description file that compile
// without complaint but that a user or a job meets later, found through the
// engine's own interfaces on the printer's compiled model:
//   one-way   a pair of choices kept apart (refused, greyed, alerted or
//             switched off) when one is picked after the other, but not
//             when picked in the other order (a first choice the second
//             greys keeps them apart only when the job's command groups
//             then leave it out);
//   no-job    a feature a page offers (or programs, through its PJL
//             variable) and the device mode keeps that no command group of
//             the model writes with a printer command;
//   unbound   a push button of a page or dialog with neither a model action
//             (a transaction of its feature), a built-in function nor
//             controls it steps (the dialog's own buttons, ids 1 to 9, close
//             it);
//   lock      an entry of a lock list naming a value the locked item's
//             feature does not offer (a resolution the printer lacks);
//   code      a choice whose stored code the driver's fixed value table of
//             its item's PJL variable does not name (trays, papers, media,
//             duplex bindings, n-up kinds, output bins);
//   text      a choice a page's list or a settings summary shows whose
//             string the UI resource module lacks.
// Each finding is one line, "CLASS SUBJECT [line N]: WHY"; CLASS SUBJECT is
// its key (lists of accepted findings name it), N the description file's
// line where the file has one. Reads the printer's data file and its model
// (compiling it, or loading the cache file, as the API library does); every
// value changed while checking lives in the check's own context, which is
// released unsaved.

#include "qumahost_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core_process.h"
#include "model/mdl_build.h"
#include "model/mdl_commands.h"
#include "model/mdl_cond_finishing.h"
#include "model/mdl_eval.h"
#include "model/mdl_features.h"
#include "model/mdl_image.h"
#include "model/mdl_query.h"
#include "model/model.h"
#include "option/opt_capabilities.h"
#include "option/opt_const_tables.h"
#include "option/option.h"
#include "qumahost_root.h"
#include "sample_install.h"
#include "settings/stg_ui_strings.h"
#include "windows.h"

namespace {

// Control types of the page engine that edit a value (the others show,
// frame or act).
constexpr uint16_t kButtonType = 21;
constexpr uint16_t kValueControlTypes[] = {22, 23, 41, 42, 43, 47, 48, 50, 61, 63, 82, 85};

std::string strip_qpd(const char* name) {
    if (name == nullptr) return "";
    return std::strncmp(name, "QPD_", 4) == 0 ? name + 4 : name;
}

struct Finding {
    std::string key;   // "CLASS SUBJECT"
    uint32_t line;     // 0: none
    std::string why;
};

// One feature of the model: its base node, the Identity nodes of the page
// controls that edit it, and its choices (UI values; 0 and 1 for a switch).
struct Feature {
    const ModelNode* node = nullptr;
    uint16_t id = 0;
    uint16_t symbol = 0;
    std::string name;           // symbol name without "QPD_"
    std::vector<const ModelNode*> ruleNodes;  // nodes with rules: the base node and its controls'
    std::vector<uint32_t> values;
    bool alerts = false;        // some rule node has an alert list
};

struct Check {
    DriverContext* ctx = nullptr;
    std::vector<std::string> lines;  // the data file, line by line
    std::vector<Feature> features;
    std::map<uint16_t, size_t> bySymbol;  // base symbol -> features index
    std::vector<Finding> findings;
    std::set<std::string> keys;

    void add(const std::string& key, uint32_t line, const std::string& why) {
        if (!keys.insert(key).second) return;
        findings.push_back({key, line, why});
    }

    // The first line (1-based) that begins with `head`, or 0.
    uint32_t line_starting(const std::string& head, size_t from = 0) const {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].compare(0, head.size(), head) == 0) return static_cast<uint32_t>(i + 1);
        return 0;
    }
    uint32_t feature_line(const std::string& fullName) const { return line_starting("*OpenUI *" + fullName + ":"); }
    // The line of the feature's entry in an Exclusive table, else its OpenUI.
    uint32_t rule_line(const std::string& fullName) const {
        const uint32_t start = line_starting("*Exclusive:");
        if (start != 0) {
            const std::string entry = "{ " + fullName + " ";
            for (size_t i = start - 1; i < lines.size(); ++i)
                if (lines[i].find(entry) != std::string::npos) return static_cast<uint32_t>(i + 1);
        }
        return feature_line(fullName);
    }
    // The choice's own line ("*QPD_x CHOICE:"), else the line of the
    // feature's block that names it (an IDList), else the feature's.
    uint32_t choice_line(const std::string& fullName, const std::string& choice) const {
        const uint32_t own = line_starting("*" + fullName + " " + choice + ":");
        if (own != 0) return own;
        const uint32_t open = feature_line(fullName);
        for (size_t i = open; open != 0 && i < lines.size(); ++i) {
            if (lines[i].compare(0, 9, "*CloseUI:") == 0) break;
            for (size_t at = lines[i].find(choice); at != std::string::npos; at = lines[i].find(choice, at + 1)) {
                const size_t end = at + choice.size();
                const auto word = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '_'; };
                if ((at == 0 || !word(lines[i][at - 1])) && (end == lines[i].size() || !word(lines[i][end])))
                    return static_cast<uint32_t>(i + 1);
            }
        }
        return open;
    }
};

std::string full_name(uint16_t symbol) {
    const SymbolEntry* e = OptFindSymbol(symbol);
    return e != nullptr && e->name != nullptr ? e->name : "#" + std::to_string(symbol);
}
std::string choice_text(uint16_t itemId, uint32_t value) {
    const EnumeratorEntry* e = value <= 0xFFFF ? OptFindEnumerator(itemId, static_cast<uint16_t>(value)) : nullptr;
    return e != nullptr && e->name != nullptr ? e->name : std::to_string(value);
}

// ---------------------------------------------------------------- the model's features

bool read_lines(const WCHAR* path, std::vector<std::string>* lines) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) text.append(buffer, got);
    CloseHandle(file);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(line);
        start = end + 1;
    }
    return true;
}

const ModelNode* node_of_symbol(const DriverContext* ctx, uint16_t symbol) {
    for (const uint8_t* n = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT))
        if (MdlReadU16(n, MDL_NODE_SYMBOL) == symbol) return reinterpret_cast<const ModelNode*>(n);
    return nullptr;
}

bool is_identity(const ModelNode* node) { return (MdlReadU16(node, MDL_NODE_TYPE) & MDL_TYPE_IDENTITY) != 0; }

// The base symbol a node edits: an Identity node's linked feature, else its own.
uint16_t target_symbol(const ModelNode* node) {
    return is_identity(node) ? MdlReadU16(node, MDL_NODE_VARIANT) : MdlReadU16(node, MDL_NODE_SYMBOL);
}

void collect_features(Check* c) {
    DriverContext* ctx = c->ctx;
    for (const uint8_t* n = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT)) {
        const auto* node = reinterpret_cast<const ModelNode*>(n);
        if (is_identity(node) || MdlReadU16(n, MDL_NODE_VARIANT) != 0) continue;
        const uint16_t id = MdlReadU16(n, MDL_NODE_FEATURE_ID);
        if (id == 0 || MdlFindFeatureNode(id, ctx) != node) continue;
        Feature f;
        f.node = node;
        f.id = id;
        f.symbol = MdlReadU16(n, MDL_NODE_SYMBOL);
        f.name = strip_qpd(full_name(f.symbol).c_str());
        const uint16_t type = MdlBaseFeatureType(MdlReadU16(n, MDL_NODE_TYPE));
        if (MdlIsChoiceType(type)) {
            for (const uint8_t* ch = reinterpret_cast<const uint8_t*>(MdlGetFeatureChoiceList(id, ctx, nullptr)); ch != nullptr;
                 ch = MdlReadRef(ch, MDL_CHOICE_NEXT))
                f.values.push_back(MdlReadU16(ch, MDL_CHOICE_VALUE));
        } else if (type == MDL_TYPE_BOOLEAN) {
            f.values = {0, 1};
        }
        if (MdlGetNodeRules(node) != nullptr) f.ruleNodes.push_back(node);
        c->bySymbol[f.symbol] = c->features.size();
        c->features.push_back(f);
    }
    // The page controls' Identity nodes carry rules of their own.
    for (const uint8_t* n = MdlReadRef(ctx->image, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT)) {
        const auto* node = reinterpret_cast<const ModelNode*>(n);
        if (!is_identity(node) || MdlGetNodeRules(node) == nullptr) continue;
        auto f = c->bySymbol.find(target_symbol(node));
        if (f != c->bySymbol.end()) c->features[f->second].ruleNodes.push_back(node);
    }
    for (Feature& f : c->features)
        for (const ModelNode* node : f.ruleNodes)
            if (MdlGetRulesAlertList(MdlGetNodeRules(node)) != nullptr) f.alerts = true;
}

// ---------------------------------------------------------------- one-way rules

bool has_command(const ModelNode* node);

// Whether the job's command groups, expanded in the current state (each
// Command block's judge evaluated), write the feature of `symbol` with a
// command.
bool job_writes_block(DriverContext* ctx, const uint8_t* block, uint16_t symbol, uint32_t depth) {
    if (block == nullptr || depth > MDL_IMAGE_MAX_BLOCK_DEPTH) return false;
    const auto* judge = reinterpret_cast<const JudgeCode*>(MdlReadRef(block, MDL_BLOCK_JUDGE));
    const bool then = judge == nullptr || MdlEvalJudge(judge, ctx) != 0;
    for (const uint8_t* item = MdlReadRef(block, then ? MDL_BLOCK_ITEMS : MDL_BLOCK_ELSE_ITEMS); item != nullptr;
         item = MdlReadRef(item, MDL_CITEM_NEXT)) {
        const uint64_t kind = MdlReadU64(item, MDL_CITEM_KIND);
        if (kind == CMD_ITEM_CONDITIONAL && job_writes_block(ctx, MdlReadRef(item, MDL_CITEM_BLOCK), symbol, depth + 1))
            return true;
        if (kind != CMD_ITEM_GROUP) continue;
        const ModelNode* node = node_of_symbol(ctx, MdlReadU16(item, MDL_CITEM_SYMBOL));
        if (node != nullptr && target_symbol(node) == symbol && has_command(node)) return true;
    }
    return false;
}
bool job_writes(DriverContext* ctx, uint16_t symbol) {
    MdlSceneScope scene(ctx);
    return job_writes_block(ctx, MdlReadRef(ctx->image, MDL_HDR_JOB_START), symbol, 1) ||
           job_writes_block(ctx, MdlReadRef(ctx->image, MDL_HDR_PAGE_START), symbol, 1) ||
           job_writes_block(ctx, MdlReadRef(ctx->image, MDL_HDR_PAGE_END), symbol, 1);
}

using Snapshot = std::vector<uint8_t>;
Snapshot take(const DriverContext* ctx) { return Snapshot(ctx->values, ctx->values + VALUE_BLOCK_SIZE); }
void put(DriverContext* ctx, const Snapshot& s) { std::memcpy(ctx->values, s.data(), VALUE_BLOCK_SIZE); }

uint32_t current(const DriverContext* ctx, const Feature& f) {
    const ItemRecord* item = OptFindItem(ctx, f.id);
    return item != nullptr ? static_cast<uint32_t>(OptGetItemUiValue(ctx, item)) : 0;
}
bool refused(DriverContext* ctx, const Feature& f, uint32_t v) {
    for (const ModelNode* node : f.ruleNodes)
        if (MdlIsChoiceExcluded(node, v, ctx) || MdlIsChoiceGreyed(node, v, ctx)) return true;
    return false;
}
bool alerted(DriverContext* ctx, const Feature& f) {
    if (!f.alerts) return false;
    for (const ModelNode* node : f.ruleNodes)
        if (MdlGetFeatureAlert(node, ctx) != 0) return true;
    return false;
}
// A pick as the pages and the interfaces make it: the value, then the
// feature's transactions (its own and its controls').
void pick(DriverContext* ctx, const Feature& f, uint32_t v) {
    OptSetItemUiValueById(ctx, f.id, v);
    for (const ModelNode* node : f.ruleNodes) MdlRunFeatureTransacts(node, ctx);
}
// Whether setting v (the value alone) makes an alert of f hold; the value is
// put back.
bool alert_on(DriverContext* ctx, const Feature& f, uint32_t v) {
    if (!f.alerts) return false;
    const uint32_t old = current(ctx, f);
    OptSetItemUiValueById(ctx, f.id, v);
    const bool alert = alerted(ctx, f);
    OptSetItemUiValueById(ctx, f.id, old);
    return alert;
}

// Whether an alert of f that is said when the sheet applies (not only when
// f itself changes) holds.
bool alerted_later(DriverContext* ctx, const Feature& f) {
    if (!f.alerts) return false;
    MdlSceneScope scene(ctx);
    for (const ModelNode* node : f.ruleNodes)
        for (const uint8_t* alert = reinterpret_cast<const uint8_t*>(MdlGetRulesAlertList(MdlGetNodeRules(node)));
             alert != nullptr; alert = MdlReadRef(alert, MDL_ALERT_NEXT)) {
            const auto* judge = reinterpret_cast<const JudgeCode*>(MdlReadRef(alert, MDL_ALERT_JUDGE));
            if (MdlReadU16(alert, MDL_ALERT_TIMING) == 0 || judge == nullptr) continue;
            if (MdlEvalJudge(judge, ctx) != 0) return true;
        }
    return false;
}

// What the rules say of each choice in the base state: refused or greyed,
// excluded, alerted once set.
struct BaseState {
    std::vector<std::vector<uint8_t>> refusedIn, excludedIn, alertIn;
    bool refused(size_t f, size_t v) const { return refusedIn[f][v] != 0; }
};
bool excluded(DriverContext* ctx, const Feature& f, uint32_t v) {
    for (const ModelNode* node : f.ruleNodes)
        if (MdlIsChoiceExcluded(node, v, ctx)) return true;
    return false;
}

// In a state where first = a holds (picked into the base state): whether
// picking second = b is refused, greyed or alerted where the base state lets
// it be picked without a word, or switches first off a, or makes an alert of
// first hold that the sheet says when it applies, or greys first = a where
// the base state did not and the job's command groups then leave it out.
bool kept_apart(DriverContext* ctx, const BaseState& base, size_t fi, size_t ai, uint32_t a, size_t si, size_t bi,
                uint32_t b, const std::vector<Feature>& features) {
    const Feature& first = features[fi];
    const Feature& second = features[si];
    if (refused(ctx, second, b) && !base.refused(si, bi)) return true;
    if (alert_on(ctx, second, b) && base.alertIn[si][bi] == 0) return true;
    OptSetItemUiValueById(ctx, second.id, b);
    for (const ModelNode* node : second.ruleNodes) MdlRunFeatureTransacts(node, ctx);
    if (current(ctx, first) != a || alerted_later(ctx, first)) return true;
    // A first choice greyed now keeps the pair apart when the job leaves it
    // out; greyed but still written by the job's commands, the job holds
    // both. An alert of it said only when it changes keeps nothing apart.
    return refused(ctx, first, a) && !base.refused(fi, ai) && !job_writes(ctx, first.symbol);
}

BaseState base_state(DriverContext* ctx, const std::vector<Feature>& features) {
    BaseState base;
    for (const Feature& f : features) {
        base.refusedIn.emplace_back();
        base.excludedIn.emplace_back();
        base.alertIn.emplace_back();
        for (uint32_t v : f.values) {
            base.refusedIn.back().push_back(refused(ctx, f, v) ? 1 : 0);
            base.excludedIn.back().push_back(excluded(ctx, f, v) ? 1 : 0);
            base.alertIn.back().push_back(alert_on(ctx, f, v) ? 1 : 0);
        }
    }
    return base;
}

// Every pair with F = a picked first, from the state start whose rules say base.
void check_pairs_after(Check* c, const Snapshot& start, const BaseState& base, size_t fi, size_t ai) {
    DriverContext* ctx = c->ctx;
    const std::vector<Feature>& features = c->features;
    const Feature& F = features[fi];
    const uint32_t a = F.values[ai];
    put(ctx, start);
    if (current(ctx, F) == a) return;
    pick(ctx, F, a);
    if (current(ctx, F) != a) return;
    const Snapshot after = take(ctx);
    for (size_t gi = 0; gi < features.size(); ++gi) {
        const Feature& G = features[gi];
        if (gi == fi || G.ruleNodes.empty()) continue;
        std::vector<std::string> oneWay;
        for (size_t bi = 0; bi < G.values.size(); ++bi) {
            const uint32_t b = G.values[bi];
            if (base.excludedIn[gi][bi] != 0 || current(ctx, G) == b) continue;
            // Kept apart with G second?
            const bool forward = (refused(ctx, G, b) && !base.refused(gi, bi)) ||
                                 (alert_on(ctx, G, b) && base.alertIn[gi][bi] == 0);
            if (!forward) continue;
            // Now G first, F second.
            put(ctx, start);
            bool reverse = true;
            if (current(ctx, G) != b) {
                pick(ctx, G, b);
                if (current(ctx, G) == b) reverse = kept_apart(ctx, base, gi, bi, b, fi, ai, a, features);
            }
            put(ctx, after);
            if (!reverse) oneWay.push_back(choice_text(G.id, b));
        }
        if (oneWay.empty()) continue;
        const std::string fa = F.name + "=" + choice_text(F.id, a);
        std::string list;
        for (size_t k = 0; k < oneWay.size(); ++k) list += (k == 0 ? "" : ", ") + oneWay[k];
        c->add("one-way " + fa + " " + G.name, c->rule_line(full_name(G.symbol)),
               G.name + " " + list + " picked after " + fa + " is refused, greyed or alerted; " + fa +
                   " picked after it is not refused or alerted, and the job keeps both");
    }
}

// A choice the start state excludes (an envelope while the tray cannot
// feed it) is tried from the state one pick away that lets it be picked:
// the first choice of another feature, in model order, that does.
void check_one_way(Check* c, const Snapshot& start) {
    DriverContext* ctx = c->ctx;
    const std::vector<Feature>& features = c->features;
    put(ctx, start);
    const BaseState base = base_state(ctx, features);
    std::map<std::pair<size_t, size_t>, std::pair<Snapshot, BaseState>> enabled;  // enabling pick -> its state
    for (size_t fi = 0; fi < features.size(); ++fi) {
        for (size_t ai = 0; ai < features[fi].values.size(); ++ai) {
            if (base.excludedIn[fi][ai] == 0) {
                check_pairs_after(c, start, base, fi, ai);
                continue;
            }
            bool found = false;
            for (size_t hi = 0; hi < features.size() && !found; ++hi) {
                if (hi == fi) continue;
                for (size_t vi = 0; vi < features[hi].values.size() && !found; ++vi) {
                    if (base.excludedIn[hi][vi] != 0) continue;
                    auto known = enabled.find({hi, vi});
                    if (known == enabled.end()) {
                        put(ctx, start);
                        pick(ctx, features[hi], features[hi].values[vi]);
                        if (excluded(ctx, features[fi], features[fi].values[ai])) continue;
                        Snapshot s = take(ctx);
                        BaseState b = base_state(ctx, features);
                        known = enabled.emplace(std::make_pair(hi, vi), std::make_pair(s, b)).first;
                    } else if (known->second.second.excludedIn[fi][ai] != 0) {
                        continue;
                    }
                    found = true;
                    check_pairs_after(c, known->second.first, known->second.second, fi, ai);
                }
            }
        }
    }
    put(ctx, start);
}

// The base states the pairs are tried from: the defaults, and the defaults
// with every option unit of the driver's option lists installed (the
// one-step feeders both), where the finishing rules come into play.
Snapshot installed_state(DriverContext* ctx, const Snapshot& defaults) {
    put(ctx, defaults);
    for (uint16_t list : {uint16_t{6}, uint16_t{7}}) {
        const AllowedValueList* items = OptGetFixedCodeList(list);
        for (uint32_t i = 0; items != nullptr && i < items->count; ++i)
            if (OptFindItem(ctx, static_cast<uint16_t>(items->values[i])) != nullptr)
                OptSetItemValue(ctx, static_cast<uint16_t>(items->values[i]), 1);
    }
    OptSetItemValue(ctx, ITEM_qdm1StepOptionNum, 2);
    Snapshot s = take(ctx);
    put(ctx, defaults);
    return s;
}

// ---------------------------------------------------------------- settings that reach no job

bool has_command(const ModelNode* node) {
    const uint8_t* commands = MdlReadRef(node, MDL_NODE_COMMANDS);
    if (commands != nullptr && (MdlReadRef(commands, MDL_CMDS_PREFIX) != nullptr || MdlReadRef(commands, MDL_CMDS_SUFFIX) != nullptr))
        return true;
    const uint16_t type = MdlBaseFeatureType(MdlReadU16(node, MDL_NODE_TYPE));
    const uint8_t* values = MdlReadRef(node, MDL_NODE_VALUES);
    if (values == nullptr) return false;
    if (type == MDL_TYPE_BOOLEAN)
        return MdlReadRef(values, offsetof(BooleanTexts, trueText)) != nullptr ||
               MdlReadRef(values, offsetof(BooleanTexts, falseText)) != nullptr;
    if (MdlIsChoiceType(type))
        for (const uint8_t* ch = values; ch != nullptr; ch = MdlReadRef(ch, MDL_CHOICE_NEXT))
            if (MdlReadRef(ch, MDL_CHOICE_COMMAND) != nullptr) return true;
    return false;
}

// The base symbols the command groups write with a command, walking nested blocks.
void commanded(const DriverContext* ctx, const uint8_t* block, int depth, std::set<uint16_t>* out) {
    if (block == nullptr || depth > static_cast<int>(MDL_IMAGE_MAX_BLOCK_DEPTH)) return;
    for (uint32_t branch : {MDL_BLOCK_ITEMS, MDL_BLOCK_ELSE_ITEMS}) {
        for (const uint8_t* item = MdlReadRef(block, branch); item != nullptr; item = MdlReadRef(item, MDL_CITEM_NEXT)) {
            const uint64_t kind = MdlReadU64(item, MDL_CITEM_KIND);
            if (kind == CMD_ITEM_CONDITIONAL) {
                commanded(ctx, MdlReadRef(item, MDL_CITEM_BLOCK), depth + 1, out);
            } else if (kind == CMD_ITEM_GROUP) {
                const ModelNode* node = node_of_symbol(ctx, MdlReadU16(item, MDL_CITEM_SYMBOL));
                if (node != nullptr && has_command(node)) out->insert(target_symbol(node));
            }
        }
    }
}

bool is_value_control(uint16_t type) {
    return std::find(std::begin(kValueControlTypes), std::end(kValueControlTypes), type) != std::end(kValueControlTypes);
}

void check_no_job(Check* c) {
    const DriverContext* ctx = c->ctx;
    std::set<uint16_t> written;
    for (uint32_t group : {MDL_HDR_JOB_START, MDL_HDR_JOB_END, MDL_HDR_DOC_RESET, MDL_HDR_PAGE_START, MDL_HDR_PAGE_END})
        commanded(ctx, MdlReadRef(ctx->image, group), 1, &written);
    std::map<uint16_t, std::string> offered;  // base symbol -> the first page control offering it
    const DialogTable* dialogs = ctx->dialogs;
    for (uint16_t d = 0; dialogs != nullptr && d < dialogs->count; ++d) {
        const DialogRecord* dialog = &dialogs->rows[d];
        for (int16_t k = 0; k < dialog->controlCount; ++k) {
            const ControlRecord* control = &dialog->controls[k];
            if (control->symbol <= 0 || !is_value_control(control->type)) continue;
            const ModelNode* node = node_of_symbol(ctx, static_cast<uint16_t>(control->symbol));
            if (node == nullptr) continue;
            const uint16_t base = target_symbol(node);
            if (offered.count(base) == 0)
                offered[base] = "page " + std::to_string(dialog->templateId) + " control " + std::to_string(control->controlId);
        }
    }
    // A feature no page shows is still offered to programs that set its PJL
    // variable through the command constraint interface.
    const PjlVarTable* variables = OptGetPjlVariableTable(ctx);
    for (int32_t i = 0; variables != nullptr && i < variables->count; ++i) {
        const PjlVarRow& row = variables->rows[i];
        if ((row.operations & PJL_OP_UPDATE) == 0 || row.item == 0 || row.item > 0xFFFF) continue;
        for (const Feature& f : c->features)
            if (f.id == row.item && offered.count(f.symbol) == 0)
                offered[f.symbol] = std::string("to programs as the PJL variable ") + (row.name != nullptr ? row.name : "?");
    }
    for (const auto& [symbol, where] : offered) {
        if (written.count(symbol) != 0) continue;
        auto f = c->bySymbol.find(symbol);
        if (f == c->bySymbol.end()) continue;
        const Feature& feature = c->features[f->second];
        const ItemRecord* item = OptFindItem(ctx, feature.id);
        if (item == nullptr || ItemTypeSection(item->type) != VALUE_SECTION_DEVMODE) continue;
        c->add("no-job " + feature.name, c->feature_line(full_name(symbol)),
               "offered (" + where + ") and kept in the device mode, but no command group writes it with a printer command");
    }
}

// ---------------------------------------------------------------- buttons bound to nothing

bool has_action(const DriverContext* ctx, uint16_t symbol) {
    const FeatureRules* rules = MdlFindExclusiveEntry(symbol, ctx);
    return rules != nullptr && (MdlGetRulesTransactList(rules) != nullptr || MdlGetRulesSecondTransactList(rules) != nullptr);
}

void check_unbound(Check* c) {
    const DriverContext* ctx = c->ctx;
    const DialogTable* dialogs = ctx->dialogs;
    for (uint16_t d = 0; dialogs != nullptr && d < dialogs->count; ++d) {
        const DialogRecord* dialog = &dialogs->rows[d];
        for (int16_t k = 0; k < dialog->controlCount; ++k) {
            const ControlRecord* control = &dialog->controls[k];
            if (control->type != kButtonType || control->builtInCode != 0 || control->symbol <= 0) continue;
            // A held button steps the controls its member names; the dialog's
            // own buttons (OK, Cancel, ... ids 1 to 9) close it.
            if (control->member != nullptr && control->member->kind == 5) continue;
            if (control->controlId < 10) continue;
            const uint16_t symbol = static_cast<uint16_t>(control->symbol);
            if (has_action(ctx, symbol)) continue;
            const std::string name = full_name(symbol);
            c->add("unbound " + strip_qpd(name.c_str()), c->feature_line(name),
                   "button " + std::to_string(control->controlId) + " of dialog " + std::to_string(dialog->templateId) +
                       " has no model action (no transaction of its feature), no built-in function and no controls it steps");
        }
    }
}

// ---------------------------------------------------------------- lock entries

// The stored values of a feature's choices, each picked into the base state.
std::set<int64_t> stored_values(DriverContext* ctx, const Feature& f, const Snapshot& base) {
    std::set<int64_t> values;
    for (uint32_t v : f.values) {
        put(ctx, base);
        OptSetItemUiValueById(ctx, f.id, v);
        values.insert(OptGetItemValue(ctx, f.id, nullptr));
    }
    put(ctx, base);
    return values;
}

// Every entry of a lock list (a choice of the feature of a lock table row's
// locked value, or of the resolution lock) names a value the locked item's
// feature offers: the resolution lock's code a row of the resolution table
// whose resolution the resolution feature offers.
void check_locks(Check* c, const Snapshot& base) {
    DriverContext* ctx = c->ctx;
    const AllowedValueLock* locks = OptGetAllowedValueLockTable();
    auto feature_of = [&](uint16_t id) -> const Feature* {
        for (const Feature& f : c->features)
            if (f.id == id && MdlIsChoiceType(MdlBaseFeatureType(MdlReadU16(f.node, MDL_NODE_TYPE)))) return &f;
        return nullptr;
    };
    for (int32_t i = 0; locks != nullptr && i < OptGetAllowedValueLockCount(); ++i) {
        const bool resolution = locks[i].item == ITEM_qdmLockDstResolutionBoth;
        const Feature* list = feature_of(resolution ? locks[i].item : locks[i].lockedValueItem);
        const Feature* target = feature_of(resolution ? static_cast<uint16_t>(ITEM_dmPrintQuality) : locks[i].item);
        if (list == nullptr) continue;
        const std::set<int64_t> offered = target != nullptr ? stored_values(ctx, *target, base) : std::set<int64_t>{};
        const std::string fullName = full_name(list->symbol);
        for (uint32_t v : list->values) {
            put(ctx, base);
            OptSetItemUiValueById(ctx, list->id, v);
            int64_t value = OptGetItemValue(ctx, list->id, nullptr);
            bool known = true;
            if (resolution) {
                known = false;
                for (const ResolutionEntry* row = OptGetResolutionTable(); row != nullptr && row->code != 0 && !known; ++row)
                    if (row->code == value) {
                        known = true;
                        value = row->xDpi;
                    }
            }
            if (known && offered.count(value) != 0) continue;
            const std::string choice = choice_text(list->id, v);
            const std::string what = resolution ? (known ? std::to_string(value) + " dpi" : "no resolution") : "value " + std::to_string(value);
            c->add("lock " + list->name + "=" + choice, c->choice_line(fullName, choice),
                   "the lock names " + what + ", which " + (target != nullptr ? target->name : std::string("the locked item")) +
                       " does not offer");
        }
    }
    put(ctx, base);
}

// ---------------------------------------------------------------- codes outside the fixed tables

// Every choice of a feature whose item a PJL variable with a value list of its
// own names (the tray, papers, media, duplex binding, n-up kind, output bin,
// ...) stores a code that list names, so that the command constraint
// interface can name it to programs.
void check_codes(Check* c, const Snapshot& base) {
    DriverContext* ctx = c->ctx;
    const PjlVarTable* variables = OptGetPjlVariableTable(ctx);
    for (int32_t i = 0; variables != nullptr && i < variables->count; ++i) {
        const PjlVarRow& row = variables->rows[i];
        if ((row.classFlags & PJL_CLASS_OWN_LIST) == 0 || row.values.list == nullptr || row.item == 0) continue;
        const PjlValueList* list = row.values.list;
        const int32_t count = OptGetPjlValueCount(list->rows);
        for (const Feature& f : c->features) {
            if (f.id != row.item || !MdlIsChoiceType(MdlBaseFeatureType(MdlReadU16(f.node, MDL_NODE_TYPE)))) continue;
            const std::string fullName = full_name(f.symbol);
            for (uint32_t v : f.values) {
                // A choice of the landscape half of a value map is stored
                // while the orientation is landscape.
                int64_t code = 0;
                bool named = false;
                for (int16_t orientation : {int16_t{DMORIENT_PORTRAIT}, int16_t{DMORIENT_LANDSCAPE}}) {
                    put(ctx, base);
                    OptSetItemValue(ctx, ITEM_dmOrientation, orientation);
                    OptSetItemUiValueById(ctx, f.id, v);
                    const int64_t stored = OptGetItemValue(ctx, f.id, nullptr);
                    if (orientation == DMORIENT_PORTRAIT) code = stored;
                    for (int32_t k = 0; k < count && !named; ++k)
                        named = static_cast<int64_t>(list->rows[k].value) == stored;
                    if (named) break;
                }
                if (named) continue;
                const std::string choice = choice_text(f.id, v);
                c->add("code " + f.name + "=" + choice, c->choice_line(fullName, choice),
                       "its code " + std::to_string(code) + " is not one the driver's table of the PJL variable " +
                           (row.name != nullptr ? row.name : "?") + " names, so the interfaces cannot name it");
            }
        }
    }
    put(ctx, base);
}

// ---------------------------------------------------------------- values shown without a string

// Every choice a page's list or a settings summary shows has its string in
// the UI resource module (the text the page shows is that string; without
// it the page shows "N is not string-ID").
void check_texts(Check* c) {
    DriverContext* ctx = c->ctx;
    constexpr uint16_t kListTypes[] = {42, 43, 47, 48, 50};
    std::map<uint16_t, std::string> shown;  // base symbol -> where
    const DialogTable* dialogs = ctx->dialogs;
    for (uint16_t d = 0; dialogs != nullptr && d < dialogs->count; ++d) {
        const DialogRecord* dialog = &dialogs->rows[d];
        for (int16_t k = 0; k < dialog->controlCount; ++k) {
            const ControlRecord* control = &dialog->controls[k];
            const std::string where = "dialog " + std::to_string(dialog->templateId) + " control " + std::to_string(control->controlId);
            if (control->symbol > 0 && std::find(std::begin(kListTypes), std::end(kListTypes), control->type) != std::end(kListTypes)) {
                const ModelNode* node = node_of_symbol(ctx, static_cast<uint16_t>(control->symbol));
                if (node != nullptr) shown.emplace(target_symbol(node), where + " lists it");
            }
            const ControlMember* member = control->member;
            if (member == nullptr || member->kind != 4) continue;
            const auto* list = reinterpret_cast<const ControlMemberList*>(member);
            const auto* entries = static_cast<const SummaryEntry*>(list->entries);
            for (int16_t e = 0; entries != nullptr && e < list->entryCount; ++e) {
                if (entries[e].valueSymbol <= 0) continue;
                const ModelNode* node = node_of_symbol(ctx, static_cast<uint16_t>(entries[e].valueSymbol));
                if (node != nullptr) shown.emplace(target_symbol(node), where + "'s summary shows it");
            }
        }
    }
    if (!shown.empty() && StgGetUiResourceModule(ctx) == nullptr) {
        c->add("text (resource module)", 0, "the UI resource module cannot be loaded, so no page text can be checked");
        return;
    }
    for (const auto& [symbol, where] : shown) {
        auto f = c->bySymbol.find(symbol);
        if (f == c->bySymbol.end()) continue;
        const Feature& feature = c->features[f->second];
        if (!MdlIsChoiceType(MdlBaseFeatureType(MdlReadU16(feature.node, MDL_NODE_TYPE)))) continue;
        const std::string fullName = full_name(symbol);
        for (uint32_t v : feature.values) {
            uint32_t id = v;
            if (const uint16_t label = OptMapChoiceText(id)) id = label;
            WCHAR text[256] = {};
            StgLoadUiString(ctx, id, text, static_cast<int32_t>(std::size(text)), FALSE);
            if (text[0] != 0) continue;
            const std::string choice = choice_text(feature.id, v);
            c->add("text " + feature.name + "=" + choice, c->choice_line(fullName, choice),
                   where + ", but string " + std::to_string(id) + " is not in the UI resource module");
        }
    }
}

}  // namespace

int HostModelCheck(const char* root) {
    if (!HostOpenRoot(root)) return 1;
    CoreProcessAttach(CoreFlavour::Api, nullptr);
    int result = 1;
    HANDLE printer = nullptr;
    WCHAR* dataFile = nullptr;
    Check c;
    {
        PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ACCESS_USE};
        if (!OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, &defaults)) {
            std::fprintf(stderr, "qumahost: printer \"%s\" is not installed (error %u)\n",
                         SampleNarrow(kSamplePrinterName).c_str(), GetLastError());
            goto done;
        }
    }
    dataFile = MdlGetDataFilePath(printer);
    if (dataFile == nullptr || !read_lines(dataFile, &c.lines)) {
        std::fprintf(stderr, "qumahost: the printer's data file cannot be read (error %u)\n", GetLastError());
        goto done;
    }
    c.ctx = OptCreateContextEx(printer, printer, nullptr, CTX_FLAG_NO_MUTEX, CTX_MODE_DRVINFO_API, 0, nullptr);
    if (c.ctx == nullptr || c.ctx->image == nullptr) {
        std::fprintf(stderr, "qumahost: no context with a model for the printer (error %u)\n", GetLastError());
        goto done;
    }
    std::printf("data file  %s\n", SampleNarrow(dataFile).c_str());
    {
        collect_features(&c);
        const Snapshot defaults = take(c.ctx);
        const Snapshot installed = installed_state(c.ctx, defaults);
        check_one_way(&c, defaults);
        check_one_way(&c, installed);
        check_no_job(&c);
        check_unbound(&c);
        check_locks(&c, defaults);
        check_codes(&c, defaults);
        check_texts(&c);
        put(c.ctx, defaults);
    }
    for (const Finding& f : c.findings) {
        if (f.line != 0)
            std::printf("%s line %u: %s\n", f.key.c_str(), f.line, f.why.c_str());
        else
            std::printf("%s: %s\n", f.key.c_str(), f.why.c_str());
    }
    if (c.findings.empty()) {
        std::printf("no findings: %zu features checked\n", c.features.size());
        result = 0;
    } else {
        std::printf("%zu finding%s\n", c.findings.size(), c.findings.size() == 1 ? "" : "s");
    }

done:
    if (c.ctx != nullptr) OptReleaseContext(c.ctx, 5);
    MdlBuildFree(dataFile);
    if (printer != nullptr) ClosePrinter(printer);
    CoreProcessDetach();
    return result;
}
