// Access tokens, SIDs, ACLs and security descriptors, the security
// descriptor text form, and the user's profile folder.
//
// The process runs as the machine profile's UserName. Its token holds the
// user's SID (S-1-5-21-<machine>-<rid>, the machine part hashed from the
// ComputerName), Everyone, Users, Interactive, Authenticated Users, and
// Administrators when the profile's Administrator is 1. The administrator
// flag is read when a token is opened; CheckTokenMembership with no token
// reads it live. Threads never impersonate.
//
// SIDs, ACLs and descriptors are the published records. Callers' records are
// read and written through memcpy (they may sit at any alignment), and every
// count and size in them is checked against the record's own bounds.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errhandlingapi.h"
#include "plat_internal.h"
#include "securitybaseapi.h"
#include "shlobj.h"
#include "userenv.h"
#include "winbase_mem.h"



namespace {

// Builds, checks and converts Windows security records held as plain bytes. A SID is measured by
// sid_length before its parts are read, an ACL is walked by acl_used, and a descriptor of either
// form is first reduced to an SdView by read_sd. The token calls keep a TokenObject behind a
// handle and compute the user's SID and the groups anew for each query. Descriptor text runs
// through SdParser into an SdText, which is then laid out as one self-relative block, and
// PlatSecurityToText leads from a descriptor back to text. InitializeAcl and
// InitializeSecurityDescriptor have to run before the calls that add to their records, because
// those check the revision first.
typedef std::vector<BYTE> SidBytes;

// ---------------------------------------------------------------- SIDs

const size_t kSidHeader = 8;   // revision, count, authority

// Length of a well-formed SID at p, or 0. Reads at most `avail` bytes
// ((size_t)-1 when the caller's record carries no bound).
size_t sid_length(const void* p, size_t avail = static_cast<size_t>(-1)) {
    // The bound is tested before the first read, so a record shorter than a SID header is never
    // touched.
    if (p == nullptr || avail < kSidHeader) return 0;
    BYTE head[2];
    std::memcpy(head, p, 2);
    // The count is limited before it is used as a length: no SID passes with more than
    // SID_MAX_SUB_AUTHORITIES sub-authorities.
    if (head[0] != SID_REVISION || head[1] > SID_MAX_SUB_AUTHORITIES) return 0;
    // A count of 2 gives 8 + 4 * 2 = 16 bytes. When fewer than that are available the answer is 0,
    // the same as for a malformed SID.
    size_t len = kSidHeader + 4u * head[1];
    return len <= avail ? len : 0;
}

// Builds the SID in its record layout. The count goes into one byte and is not checked here, so
// callers pass short lists.
SidBytes make_sid(uint64_t authority, std::initializer_list<DWORD> subs) {
    SidBytes s(kSidHeader + 4 * subs.size());
    s[0] = SID_REVISION;
    s[1] = static_cast<BYTE>(subs.size());
    // The authority is stored with its highest byte first, unlike the sub-authorities. Authority 5
    // leaves s[2] to s[6] at zero and puts 5 into s[7].
    for (int i = 0; i < 6; ++i) s[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
    size_t at = kSidHeader;
    for (DWORD d : subs) {
        std::memcpy(&s[at], &d, 4);
        at += 4;
    }
    return s;
}

// Reverses the byte order written by make_sid. The eight header bytes must be readable, so callers
// check the SID with sid_length first.
uint64_t sid_authority(const BYTE* s) {
    uint64_t a = 0;
    for (int i = 0; i < 6; ++i) a = (a << 8) | s[2 + i];
    return a;
}

// The index is not checked against the count. Callers keep i below s[1].
DWORD sid_sub(const BYTE* s, size_t i) {
    DWORD d;
    std::memcpy(&d, s + kSidHeader + 4 * i, 4);
    return d;
}

// A SID has a single byte form, so comparing bytes compares identities. The test for a zero length
// keeps two malformed SIDs from counting as equal.
bool sid_equal(const void* a, const void* b) {
    size_t la = sid_length(a), lb = sid_length(b);
    return la != 0 && la == lb && std::memcmp(a, b, la) == 0;
}

// Well-known SIDs with their two-letter names in the descriptor text.
struct WellKnownSid {
    const char* alias;
    uint64_t authority;
    // Either 1 or 2: well_known_bytes takes any value other than 1 as two sub-authorities.
    BYTE count;
    // With a count of 1 the second entry is filler and does not reach the SID.
    DWORD sub[2];
};

// alias, authority, sub-authority count, sub-authorities
const WellKnownSid kWellKnown[] = {
    {"WD", 1, 1, {SECURITY_WORLD_RID, 0}},
    {"CO", 3, 1, {SECURITY_CREATOR_OWNER_RID, 0}},
    {"IU", 5, 1, {SECURITY_INTERACTIVE_RID, 0}},
    {"AU", 5, 1, {SECURITY_AUTHENTICATED_USER_RID, 0}},
    {"SY", 5, 1, {SECURITY_LOCAL_SYSTEM_RID, 0}},
    {"LS", 5, 1, {SECURITY_LOCAL_SERVICE_RID, 0}},
    {"NS", 5, 1, {SECURITY_NETWORK_SERVICE_RID, 0}},
    {"BA", 5, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}},
    {"BU", 5, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}},
    {"BG", 5, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_GUESTS}},
    {"PU", 5, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_POWER_USERS}},
    {"PO", 5, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_PRINT_OPS}},
};

// A braced list has a fixed length, so each count needs its own call. A row with three
// sub-authorities would need a third case here and a larger sub array.
SidBytes well_known_bytes(const WellKnownSid& w) {
    return w.count == 1 ? make_sid(w.authority, {w.sub[0]}) : make_sid(w.authority, {w.sub[0], w.sub[1]});
}

// The match is case-sensitive. An unknown alias gives an empty vector, which SdParser::sid reports
// as ERROR_NOT_SUPPORTED.
SidBytes well_known(const char* alias) {
    for (const WellKnownSid& w : kWellKnown)
        if (std::strcmp(w.alias, alias) == 0) return well_known_bytes(w);
    return SidBytes();
}

// Prefers the two-letter alias and falls back to the numeric form. The SID must already have
// passed sid_length, since the numeric branch reads s[1] sub-authorities without a bound.
std::string sid_to_text(const BYTE* s) {
    for (const WellKnownSid& w : kWellKnown) {
        SidBytes b = well_known_bytes(w);
        if (sid_equal(s, b.data())) return w.alias;
    }
    std::string t = "S-1-";
    uint64_t a = sid_authority(s);
    // An authority that needs more than 32 bits is written as 0x and twelve hex digits:
    // 0x100000000 becomes 0x000100000000. parse_sid_string reads both forms back.
    if (a >> 32) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(a));
        t += hex;
    } else {
        t += std::to_string(a);
    }
    for (size_t i = 0; i < s[1]; ++i) t += "-" + std::to_string(sid_sub(s, i));
    return t;
}

// The user's SID: S-1-5-21-<three words hashed from the computer name>-<rid>.
SidBytes user_sid() {
    std::string machine = PlatProfile("ComputerName");
    // The hash is not restarted between the three rounds, so each word also depends on the ones
    // before it. Any change to this arithmetic changes the user's SID, and descriptors already
    // written with the old one would no longer match.
    uint32_t h = 2166136261u;   // FNV-1a
    DWORD w[3];
    for (int k = 0; k < 3; ++k) {
        for (char c : machine) {
            // ASCII letters are folded to upper case, so computer names that differ just in ASCII
            // case give the same SID.
            h ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            h *= 16777619u;
        }
        // Mixing in the round number, 1 to 3, gives each word its own input even when the name is
        // empty.
        h ^= static_cast<uint32_t>(k + 1);
        h *= 16777619u;
        w[k] = h;
    }
    std::u16string user = PlatUtf8ToUtf16(PlatProfile("UserName"));
    DWORD rid = PlatCompareNoCase(user.c_str(), u"Administrator") == 0 ? DOMAIN_USER_RID_ADMIN : 1001;
    // Five sub-authorities make this SID 8 + 20 = 28 bytes long.
    return make_sid(5, {SECURITY_NT_NON_UNIQUE, w[0], w[1], w[2], rid});
}

struct TokenGroup {
    // Owned bytes, so the list from token_groups stays usable independently of any token.
    SidBytes sid;
    DWORD attributes;
};

// TokenGroups queries and CheckTokenMembership both take their groups from here, so the two cannot
// disagree for the same admin flag.
std::vector<TokenGroup> token_groups(bool admin) {
    const DWORD on = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
    std::vector<TokenGroup> g = {
        {well_known("WD"), on},
        {well_known("BU"), on},
        {well_known("IU"), on},
        {well_known("AU"), on},
    };
    // The administrators group comes last and is the one group that also carries SE_GROUP_OWNER.
    if (admin) g.push_back({well_known("BA"), on | SE_GROUP_OWNER});
    return g;
}

// ---------------------------------------------------------------- tokens

struct TokenObject : PlatObject {
    // Tokens share the process kind of the handle table (the table has no
    // kind of its own for them); the calls here tell them apart by type.
    TokenObject() : PlatObject(PlatObjectKind::Token) {}
    // Rights granted at creation, with generic bits already mapped. Each token call tests its own
    // bit here, TOKEN_QUERY or TOKEN_DUPLICATE.
    DWORD access = 0;
    // A snapshot: a later change of the profile does not alter an open token, and DuplicateToken
    // passes the value on.
    bool admin = false;
    // Set by DuplicateToken alone. CheckTokenMembership demands it, and the TokenType query
    // reports it.
    bool impersonation = false;
};

// The static cast checks nothing itself, so it relies on the Token kind being carried by
// TokenObject alone. The returned shared pointer keeps the object alive for the rest of the call.
std::shared_ptr<TokenObject> get_token(HANDLE h) {
    return std::static_pointer_cast<TokenObject>(PlatHandleGet(h, PlatObjectKind::Token));
}

// The pseudo handles of Windows: -1 is the calling process and -2 the calling thread. The two open
// calls compare against these values and refuse any other handle with ERROR_INVALID_HANDLE.
HANDLE current_process() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
HANDLE current_thread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

// Sets the error and answers FALSE, so that a failing check is a single return statement.
BOOL fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

// Strips the generic bits and replaces them with token rights, while specific bits pass through.
// GENERIC_READ becomes TOKEN_READ, which contains TOKEN_QUERY but not TOKEN_DUPLICATE, so such a
// token can be queried but not duplicated.
DWORD map_token_access(DWORD a) {
    DWORD out = a & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if (a & GENERIC_READ) out |= TOKEN_READ;
    if (a & GENERIC_WRITE) out |= TOKEN_WRITE;
    if (a & GENERIC_EXECUTE) out |= TOKEN_EXECUTE;
    // MAXIMUM_ALLOWED is answered with full access, because no access check takes place here that
    // could find a smaller maximum.
    if (a & (GENERIC_ALL | MAXIMUM_ALLOWED)) out |= TOKEN_ALL_ACCESS;
    return out;
}

// Answers a token information record with the size protocol.
BOOL answer_info(const std::vector<BYTE>& rec, LPVOID out, DWORD cbOut, PDWORD cbNeeded) {
    *cbNeeded = static_cast<DWORD>(rec.size());
    // The needed size was stored before this test, so a call without a buffer still learns it. On
    // failure nothing is written to the caller's buffer.
    if (out == nullptr || cbOut < rec.size()) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, rec.data(), rec.size());
    return TRUE;
}

// Writes a pointer into a record under construction at `at` (the pointer's
// value is `base` + `target`, the address the record will have in the caller's buffer).
// A size query passes no buffer: the address is then only a number, so it is
// computed as one (no offset added to a null pointer).
void put_ptr(std::vector<BYTE>* rec, size_t at, const void* base, size_t target) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(base) + target;
    static_assert(sizeof p == sizeof(void*));
    // The vector must already have its final size, since `at` plus the size of a pointer has to
    // lie inside it.
    std::memcpy(rec->data() + at, &p, sizeof p);
}

// ---------------------------------------------------------------- ACLs

struct AclHeader {
    BYTE revision;
    // Bytes of the whole ACL, header and free tail included. The space really in use ends at the
    // offset from acl_used.
    WORD size;
    WORD count;
};

// Copies the header and judges nothing: false means a null pointer, not a malformed ACL.
bool read_acl_header(const void* acl, AclHeader* h) {
    if (acl == nullptr) return false;
    ACL a;
    std::memcpy(&a, acl, sizeof a);
    h->revision = a.AclRevision;
    h->size = a.AclSize;
    h->count = a.AceCount;
    return true;
}

// Walks the ACEs of an ACL; answers the offset past the last ACE, or 0 when
// the ACL is malformed.
size_t acl_used(const void* acl) {
    AclHeader h;
    if (!read_acl_header(acl, &h)) return 0;
    // The size must cover the ACL header, otherwise the subtraction in the loop would wrap.
    if (h.revision < ACL_REVISION || h.revision > ACL_REVISION_DS || h.size < sizeof(ACL) || h.size % 4 != 0)
        return 0;
    const BYTE* base = static_cast<const BYTE*>(acl);
    size_t at = sizeof(ACL);
    for (WORD i = 0; i < h.count; ++i) {
        // `at` never exceeds h.size: it starts within it, and each step adds an AceSize that was
        // found to fit. The subtraction therefore cannot go below zero.
        if (h.size - at < sizeof(ACE_HEADER)) return 0;
        ACE_HEADER ace;
        std::memcpy(&ace, base + at, sizeof ace);
        // The minimum of one ACE header also guarantees progress; a size of 0 would leave the walk
        // on the same entry.
        if (ace.AceSize < sizeof(ACE_HEADER) || ace.AceSize % 4 != 0 || ace.AceSize > h.size - at) return 0;
        // Allow and deny ACEs must hold a complete SID, which may end before the ACE does. Other
        // types are stepped over by their size without a look at their contents.
        if (ace.AceType == ACCESS_ALLOWED_ACE_TYPE || ace.AceType == ACCESS_DENIED_ACE_TYPE) {
            const size_t sidAt = offsetof(ACCESS_ALLOWED_ACE, SidStart);
            if (ace.AceSize < sidAt || sid_length(base + at + sidAt, ace.AceSize - sidAt) == 0) return 0;
        }
        at += ace.AceSize;
    }
    // An ACL without ACEs answers sizeof(ACL), which is 8, so 0 is free to mean malformed.
    return at;
}

// Appends behind the last ACE and does not sort: a caller that wants deny entries first has to add
// them first. The checks all come before the first write, so a failing call leaves the ACL
// unchanged.
BOOL add_ace(PACL pAcl, BYTE type, DWORD revision, DWORD flags, DWORD mask, PSID pSid) {
    if (pAcl == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const size_t used = acl_used(pAcl);
    if (used == 0) return fail(ERROR_INVALID_ACL);
    const size_t sidLen = sid_length(pSid);
    if (sidLen == 0) return fail(ERROR_INVALID_SID);
    if (revision < ACL_REVISION || revision > ACL_REVISION_DS) return fail(ERROR_REVISION_MISMATCH);
    // Refusing unknown bits here also makes the later cast to a BYTE lossless.
    if ((flags & ~static_cast<DWORD>(VALID_INHERIT_FLAGS)) != 0) return fail(ERROR_INVALID_FLAGS);
    AclHeader h;
    read_acl_header(pAcl, &h);
    // For a SID with one sub-authority, 12 bytes long, the ACE takes 8 + 12 = 20 bytes.
    const size_t aceSize = offsetof(ACCESS_ALLOWED_ACE, SidStart) + sidLen;
    // `used` was walked inside h.size, so the free space cannot come out negative.
    if (h.size - used < aceSize) return fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    BYTE* at = reinterpret_cast<BYTE*>(pAcl) + used;
    ACE_HEADER ace{type, static_cast<BYTE>(flags), static_cast<WORD>(aceSize)};
    std::memcpy(at, &ace, sizeof ace);
    std::memcpy(at + offsetof(ACCESS_ALLOWED_ACE, Mask), &mask, 4);
    std::memcpy(at + offsetof(ACCESS_ALLOWED_ACE, SidStart), pSid, sidLen);
    // The count is raised after the ACE is in place. AclSize stays as it was, since it names the
    // capacity and not the used part.
    ACL a;
    std::memcpy(&a, pAcl, sizeof a);
    a.AceCount = static_cast<WORD>(a.AceCount + 1);
    // The ACL's revision is raised when the ACE asks for a higher one, and is never lowered.
    if (revision > a.AclRevision) a.AclRevision = static_cast<BYTE>(revision);
    std::memcpy(pAcl, &a, sizeof a);
    return TRUE;
}

// ---------------------------------------------------------------- descriptors

// The parts of a descriptor in either form.
struct SdView {
    BYTE revision = 0;
    WORD control = 0;
    // These pointers lead into the caller's memory and the view owns nothing, so it must not
    // outlive the descriptor. Null means the part is absent.
    const BYTE* owner = nullptr;
    const BYTE* group = nullptr;
    // Null in two cases: no DACL at all, or a DACL that is present but null. SE_DACL_PRESENT in
    // control tells them apart, and the difference matters, since a null DACL grants everyone
    // access.
    const BYTE* dacl = nullptr;
};

bool read_sd(const void* sd, SdView* v) {
    if (sd == nullptr) return false;
    const BYTE* base = static_cast<const BYTE*>(sd);
    // Just the first four bytes, revision and control, are read at this point. The two forms
    // differ in size, and the control word says which one may be copied whole.
    BYTE head[4];
    std::memcpy(head, base, 4);
    v->revision = head[0];
    std::memcpy(&v->control, base + 2, 2);
    if (v->revision != SECURITY_DESCRIPTOR_REVISION) return false;
    if ((v->control & SE_SELF_RELATIVE) != 0) {
        SECURITY_DESCRIPTOR_RELATIVE r;
        std::memcpy(&r, base, sizeof r);
        // Offsets count from the start of the descriptor, and 0 marks an absent part, because
        // offset 0 is the header itself.
        v->owner = r.Owner != 0 ? base + r.Owner : nullptr;
        v->group = r.Group != 0 ? base + r.Group : nullptr;
        v->dacl = r.Dacl != 0 ? base + r.Dacl : nullptr;
    } else {
        SECURITY_DESCRIPTOR a;
        std::memcpy(&a, base, sizeof a);
        v->owner = static_cast<const BYTE*>(a.Owner);
        v->group = static_cast<const BYTE*>(a.Group);
        v->dacl = reinterpret_cast<const BYTE*>(a.Dacl);
    }
    // A pointer or offset left in the record counts for nothing without the present bit.
    if ((v->control & SE_DACL_PRESENT) == 0) v->dacl = nullptr;
    return true;
}

// Absent parts pass, and so does a null DACL. It must succeed before the SIDs or ACEs of a view
// are read further.
bool sd_valid(const SdView& v) {
    if (v.owner != nullptr && sid_length(v.owner) == 0) return false;
    if (v.group != nullptr && sid_length(v.group) == 0) return false;
    if (v.dacl != nullptr && acl_used(v.dacl) == 0) return false;
    return true;
}

// ---------------------------------------------------------------- descriptor text parsing

struct RightName {
    // Two characters each and all different, so the table order does not affect parsing. A code's
    // meaning depends on its field: WD is WRITE_DAC among the rights but Everyone as a SID.
    const char* code;
    DWORD mask;
};

// Two-letter access right codes of the text form.
const RightName kRights[] = {
    {"GA", GENERIC_ALL},     {"GR", GENERIC_READ},    {"GW", GENERIC_WRITE},  {"GX", GENERIC_EXECUTE},
    {"RC", READ_CONTROL},    {"SD", DELETE},          {"WD", WRITE_DAC},      {"WO", WRITE_OWNER},
    {"KA", KEY_ALL_ACCESS},  {"KR", KEY_READ},        {"KW", KEY_WRITE},      {"KX", KEY_EXECUTE},
    {"FA", 0x001F01FF},      {"FR", 0x00120089},      {"FW", 0x00120116},     {"FX", 0x001200A0},
};

// One table serves SdParser and ace_flags_text, so a flag added here is both read and written.
struct AceFlagName {
    const char* code;
    BYTE flag;
};

// The order of the rows is the order of the codes in the written text: object and container
// inheritance together give "OICI".
const AceFlagName kAceFlags[] = {
    {"OI", OBJECT_INHERIT_ACE}, {"CI", CONTAINER_INHERIT_ACE}, {"NP", NO_PROPAGATE_INHERIT_ACE},
    {"IO", INHERIT_ONLY_ACE},   {"ID", INHERITED_ACE},
};

struct TextAce {
    BYTE type;
    BYTE flags;
    // Kept as written. GA stays the GENERIC_ALL bit in the finished ACE and is not mapped to
    // specific rights.
    DWORD mask;
    SidBytes sid;
};

struct SdText {
    // An empty vector means the part did not occur. A parsed SID has at least 8 bytes, so parse
    // can use this to refuse a second owner or group.
    SidBytes owner, group;
    // Present with no aces is an empty DACL, which grants nobody access.
    bool daclPresent = false;
    // Set by NO_ACCESS_CONTROL. The descriptor then has the present bit but no ACL, which grants
    // everyone access.
    bool nullDacl = false;
    WORD daclControl = 0;
    std::vector<TextAce> aces;
};

class SdParser {
public:
    explicit SdParser(const std::string& s) : s_(s) {}

    // Answers ERROR_SUCCESS, ERROR_INVALID_PARAMETER (malformed) or
    // ERROR_NOT_SUPPORTED (a form this stand-in does not build).
    DWORD parse(SdText* out) {
        // One part per turn, in any order and each at most once. Every part parser leaves pos_ at
        // the first character it did not use, which must be the next part's letter.
        while (pos_ < s_.size()) {
            // The length test has to come first, because the character after the letter is read as
            // well.
            if (s_.size() - pos_ < 2 || s_[pos_ + 1] != ':') return ERROR_INVALID_PARAMETER;
            char part = s_[pos_];
            pos_ += 2;
            DWORD e = ERROR_SUCCESS;
            switch (part) {
                case 'O': e = out->owner.empty() ? sid(&out->owner) : ERROR_INVALID_PARAMETER; break;
                case 'G': e = out->group.empty() ? sid(&out->group) : ERROR_INVALID_PARAMETER; break;
                case 'D': e = out->daclPresent ? ERROR_INVALID_PARAMETER : dacl(out); break;
                // A system ACL is valid text but not built here, so the answer differs from the
                // one for malformed input.
                case 'S': return ERROR_NOT_SUPPORTED;
                default: return ERROR_INVALID_PARAMETER;
            }
            if (e != ERROR_SUCCESS) return e;
        }
        // Empty text arrives here directly and succeeds with no parts. The conversion then yields
        // a bare header.
        return ERROR_SUCCESS;
    }

private:
    // Moves past the word on a match and leaves pos_ alone otherwise, so callers can try several
    // words in turn.
    bool take(const char* word) {
        size_t n = std::strlen(word);
        if (s_.compare(pos_, n, word) != 0) return false;
        pos_ += n;
        return true;
    }

    // sid := two-letter alias | "S-1-" authority ("-" sub)*
    DWORD sid(SidBytes* out) {
        // The hyphen separates a numeric SID from aliases such as SY that begin with the same
        // letter.
        if (s_.compare(pos_, 2, "S-") == 0) {
            // Digits and '-', plus hex digits after an "0x" inside one number.
            size_t end = pos_ + 2;
            // Hex digits count just inside a 0x number, since part letters such as D are hex
            // digits too. In "S-1-5-18D:" the scan stops at the D and leaves "D:" to parse.
            bool hex = false;
            while (end < s_.size()) {
                const unsigned char c = static_cast<unsigned char>(s_[end]);
                if (c == '-') hex = false;
                else if ((c == 'x' || c == 'X') && s_[end - 1] == '0') hex = true;
                else if (!std::isdigit(c) && !(hex && std::isxdigit(c))) break;
                ++end;
            }
            std::string text = s_.substr(pos_, end - pos_);
            pos_ = end;
            return parse_sid_string(text, out) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
        }
        // The subtraction cannot wrap, because pos_ stays within the text.
        if (s_.size() - pos_ < 2) return ERROR_INVALID_PARAMETER;
        std::string alias = s_.substr(pos_, 2);
        *out = well_known(alias.c_str());
        // A well-formed but unlisted alias is reported as unsupported, not as malformed.
        if (out->empty()) return ERROR_NOT_SUPPORTED;
        pos_ += 2;
        return ERROR_SUCCESS;
    }

    // dacl := ("P" | "AI" | "AR")* ("NO_ACCESS_CONTROL" | ace*)
    DWORD dacl(SdText* out) {
        // Set before anything else is read, so that a second D: part is refused even when this one
        // has no ACEs.
        out->daclPresent = true;
        for (;;) {
            // Flags may come in any order and may repeat. "PAI" matches P in the first turn and AI
            // in the second, and sets both control bits.
            if (take("AI")) out->daclControl |= SE_DACL_AUTO_INHERITED;
            else if (take("AR")) out->daclControl |= SE_DACL_AUTO_INHERIT_REQ;
            else if (take("P")) out->daclControl |= SE_DACL_PROTECTED;
            else break;
        }
        // Returns at once: an ACE written after this word falls back to parse, which refuses it as
        // malformed.
        if (take("NO_ACCESS_CONTROL")) {
            out->nullDacl = true;
            return ERROR_SUCCESS;
        }
        // No ACE at all is allowed, so "D:" alone gives an empty DACL.
        while (pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            TextAce ace{};
            DWORD e = ace_body(&ace);
            if (e != ERROR_SUCCESS) return e;
            if (!take(")")) return ERROR_INVALID_PARAMETER;
            out->aces.push_back(std::move(ace));
        }
        return ERROR_SUCCESS;
    }

    // ace := type ";" flags ";" rights ";" objectGuid ";" inheritGuid ";" sid
    DWORD ace_body(TextAce* ace) {
        // The semicolon belongs to the match, so the A of "AU;" is not taken for an allow ACE. For
        // "A;OICI;GA;;;WD" the fields give an allow type, two inheritance flags, GENERIC_ALL, two
        // empty GUID fields and Everyone.
        if (take("A;")) ace->type = ACCESS_ALLOWED_ACE_TYPE;
        else if (take("D;")) ace->type = ACCESS_DENIED_ACE_TYPE;
        else if (s_.compare(pos_, 2, "OA") == 0 || s_.compare(pos_, 2, "OD") == 0 || s_.compare(pos_, 2, "AU") == 0 ||
                 s_.compare(pos_, 2, "AL") == 0 || s_.compare(pos_, 2, "XA") == 0 || s_.compare(pos_, 2, "XD") == 0 ||
                 s_.compare(pos_, 2, "ML") == 0)
            return ERROR_NOT_SUPPORTED;
        else return ERROR_INVALID_PARAMETER;
        // Takes one code per turn until the semicolon, which is consumed too. An empty field ends
        // the loop at once with no flags, and text that ends early matches nothing and is refused.
        while (!take(";")) {
            bool found = false;
            for (const AceFlagName& f : kAceFlags) {
                if (take(f.code)) {
                    ace->flags |= f.flag;
                    found = true;
                    break;
                }
            }
            // SA and FA are the audit flags. They are recognised just to give the answer for an
            // unsupported form.
            if (!found) return (take("SA") || take("FA")) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER;
        }
        DWORD e = rights(&ace->mask);
        if (e != ERROR_SUCCESS) return e;
        if (!take(";")) return ERROR_INVALID_PARAMETER;
        // Both GUID fields have to be empty. Anything found in them is an object ACE form that is
        // not built here, while the end of the text is malformed input.
        if (!take(";")) return pos_ < s_.size() ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER;   // object GUID
        if (!take(";")) return pos_ < s_.size() ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER;   // inherited GUID
        // The SID is the last field, and the closing bracket is left for dacl to check.
        return sid(&ace->sid);
    }

    // rights := number | code+
    DWORD rights(DWORD* mask) {
        *mask = 0;
        // Requiring a digit first keeps out the blanks and signs that strtoull would accept.
        if (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            const char* start = s_.c_str() + pos_;
            char* end = nullptr;
            // strtoull sets errno on overflow but does not clear it, so an older error would
            // otherwise look like a failure here.
            errno = 0;
            // Base 0 lets the prefix choose the base, so the hex masks written by mask_text can be
            // read back.
            unsigned long long v = std::strtoull(start, &end, 0);
            if (end == start || errno != 0 || v > 0xFFFFFFFFull) return ERROR_INVALID_PARAMETER;
            pos_ += static_cast<size_t>(end - start);
            *mask = static_cast<DWORD>(v);
            return ERROR_SUCCESS;
        }
        // Codes follow one another without a separator and are combined: "GRGX" gives GENERIC_READ
        // | GENERIC_EXECUTE. The semicolon stays for ace_body, and an empty field is a mask of 0.
        while (pos_ < s_.size() && s_[pos_] != ';') {
            bool found = false;
            for (const RightName& r : kRights) {
                if (take(r.code)) {
                    *mask |= r.mask;
                    found = true;
                    break;
                }
            }
            if (!found) return ERROR_INVALID_PARAMETER;
        }
        return ERROR_SUCCESS;
    }

public:
    // "S-1-<authority>-<sub>..." (authority decimal, or 0x + 12 hex digits).
    static bool parse_sid_string(const std::string& t, SidBytes* out) {
        if (t.compare(0, 4, "S-1-") != 0) return false;
        size_t at = 4;
        // Reads one number at `at` and moves past it. On failure `at` stays put, and the whole SID
        // is refused.
        auto number = [&](uint64_t limit, uint64_t* v) {
            if (at >= t.size() || !std::isdigit(static_cast<unsigned char>(t[at]))) return false;
            const char* start = t.c_str() + at;
            char* end = nullptr;
            errno = 0;
            unsigned long long n = std::strtoull(start, &end, 0);
            if (end == start || errno != 0 || n > limit) return false;
            at += static_cast<size_t>(end - start);
            *v = n;
            return true;
        };
        uint64_t authority = 0;
        // The limit is the largest value that fits the six authority bytes.
        if (!number(0xFFFFFFFFFFFFull, &authority)) return false;
        std::vector<DWORD> subs;
        // The loop may run zero times: "S-1-5" is accepted as a SID without sub-authorities, 8
        // bytes long.
        while (at < t.size()) {
            if (t[at] != '-') return false;
            ++at;
            uint64_t v = 0;
            // The count is tested before the push, so the list cannot outgrow what sid_length
            // accepts or what the count byte can hold.
            if (!number(0xFFFFFFFFull, &v) || subs.size() == SID_MAX_SUB_AUTHORITIES) return false;
            subs.push_back(static_cast<DWORD>(v));
        }
        // The text has been read to its end by now, so `out` keeps its former value whenever
        // parsing fails.
        SidBytes s(kSidHeader + 4 * subs.size());
        s[0] = SID_REVISION;
        s[1] = static_cast<BYTE>(subs.size());
        for (int i = 0; i < 6; ++i) s[2 + i] = static_cast<BYTE>(authority >> (8 * (5 - i)));
        for (size_t i = 0; i < subs.size(); ++i) std::memcpy(&s[kSidHeader + 4 * i], &subs[i], 4);
        *out = std::move(s);
        return true;
    }

private:
    // A reference, not a copy: the string has to outlive the parser, so a temporary must not be
    // passed in.
    const std::string& s_;
    // Never moves past the end of the text. std::string::compare throws for a start beyond the
    // end, and the subtractions from size() would wrap.
    size_t pos_ = 0;
};

// Rights are written as a number, without looking for matching codes. The longest result, 0x and
// eight digits, fits the buffer.
std::string mask_text(DWORD mask) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", mask);
    return buf;
}

// Bits without a row in kAceFlags leave no trace in the text.
std::string ace_flags_text(BYTE flags) {
    std::string t;
    for (const AceFlagName& f : kAceFlags)
        if ((flags & f.flag) != 0) t += f.code;
    return t;
}

}  // namespace

// ---------------------------------------------------------------- token exports

extern "C" BOOL OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
    if (TokenHandle == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *TokenHandle = nullptr;
    // The output handle is already null here, so a failing call does not leave an old value
    // behind.
    if (ProcessHandle != current_process()) return fail(ERROR_INVALID_HANDLE);
    auto tok = std::make_shared<TokenObject>();
    // Whatever access is asked for is granted after mapping. Later calls fail just when the caller
    // did not request the right they need.
    tok->access = map_token_access(DesiredAccess);
    tok->admin = PlatProfileDword("Administrator") != 0;
    HANDLE h = PlatHandleAlloc(tok);
    if (h == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    *TokenHandle = h;
    return TRUE;
}

extern "C" BOOL OpenThreadToken(HANDLE ThreadHandle, DWORD DesiredAccess, BOOL OpenAsSelf, PHANDLE TokenHandle) {
    (void)DesiredAccess;
    (void)OpenAsSelf;
    if (TokenHandle == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *TokenHandle = nullptr;
    if (ThreadHandle != current_thread()) return fail(ERROR_INVALID_HANDLE);
    // With the right thread handle the call still fails, with ERROR_NO_TOKEN. Callers commonly
    // take that as the cue to use OpenProcessToken instead.
    return fail(ERROR_NO_TOKEN);
}

extern "C" BOOL GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                    LPVOID TokenInformation, DWORD TokenInformationLength, PDWORD ReturnLength) {
    auto tok = get_token(TokenHandle);
    if (!tok) return fail(ERROR_INVALID_HANDLE);
    if (ReturnLength == nullptr) return fail(ERROR_INVALID_PARAMETER);
    // The right is tested before the class, so a token without TOKEN_QUERY does not learn which
    // classes are supported.
    if ((tok->access & TOKEN_QUERY) == 0) return fail(ERROR_ACCESS_DENIED);
    std::vector<BYTE> rec;
    switch (TokenInformationClass) {
        case TokenUser: {
            SidBytes sid = user_sid();
            // Zero filling also sets the user's Attributes to 0. The SID follows the structure
            // directly: with 64-bit pointers that is 16 + 28 = 44 bytes.
            rec.assign(sizeof(TOKEN_USER) + sid.size(), 0);
            // The pointer names the caller's buffer, not the vector. The copied record is
            // therefore valid in that place and would have to be adjusted if moved.
            put_ptr(&rec, offsetof(TOKEN_USER, User.Sid), TokenInformation, sizeof(TOKEN_USER));
            std::memcpy(rec.data() + sizeof(TOKEN_USER), sid.data(), sid.size());
            break;
        }
        case TokenGroups: {
            std::vector<TokenGroup> groups = token_groups(tok->admin);
            // Offset of the first SID, behind all table entries. With 64-bit pointers and four
            // groups it is 8 + 4 * 16 = 72; the SIDs add 12 + 16 + 12 + 12 = 52, for a total of
            // 124 bytes.
            const size_t table = offsetof(TOKEN_GROUPS, Groups) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
            size_t total = table;
            for (const TokenGroup& g : groups) total += g.sid.size();
            rec.assign(total, 0);
            DWORD count = static_cast<DWORD>(groups.size());
            std::memcpy(rec.data(), &count, 4);
            size_t sidAt = table;
            // Each entry gets a pointer to its own SID, and sidAt moves on by that SID's length,
            // so the SIDs lie packed in group order.
            for (size_t i = 0; i < groups.size(); ++i) {
                const size_t entry = offsetof(TOKEN_GROUPS, Groups) + i * sizeof(SID_AND_ATTRIBUTES);
                put_ptr(&rec, entry + offsetof(SID_AND_ATTRIBUTES, Sid), TokenInformation, sidAt);
                std::memcpy(rec.data() + entry + offsetof(SID_AND_ATTRIBUTES, Attributes), &groups[i].attributes, 4);
                std::memcpy(rec.data() + sidAt, groups[i].sid.data(), groups[i].sid.size());
                sidAt += groups[i].sid.size();
            }
            break;
        }
        case TokenElevation: {
            TOKEN_ELEVATION e{tok->admin ? 1u : 0u};
            rec.resize(sizeof e);
            std::memcpy(rec.data(), &e, sizeof e);
            break;
        }
        case TokenElevationType: {
            // The limited type is not reported: a token is either full or default, in step with
            // TokenElevation.
            TOKEN_ELEVATION_TYPE t = tok->admin ? TokenElevationTypeFull : TokenElevationTypeDefault;
            rec.resize(sizeof t);
            std::memcpy(rec.data(), &t, sizeof t);
            break;
        }
        case TokenType: {
            TOKEN_TYPE t = tok->impersonation ? TokenImpersonation : TokenPrimary;
            rec.resize(sizeof t);
            std::memcpy(rec.data(), &t, sizeof t);
            break;
        }
        default:
            return fail(ERROR_NOT_SUPPORTED);
    }
    return answer_info(rec, TokenInformation, TokenInformationLength, ReturnLength);
}

extern "C" BOOL DuplicateToken(HANDLE ExistingTokenHandle, SECURITY_IMPERSONATION_LEVEL ImpersonationLevel,
                               PHANDLE DuplicateTokenHandle) {
    if (DuplicateTokenHandle == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *DuplicateTokenHandle = nullptr;
    auto tok = get_token(ExistingTokenHandle);
    if (!tok) return fail(ERROR_INVALID_HANDLE);
    if ((tok->access & TOKEN_DUPLICATE) == 0) return fail(ERROR_ACCESS_DENIED);
    // The level is checked for its range but not stored, so all valid levels give the same token.
    if (ImpersonationLevel < SecurityAnonymous || ImpersonationLevel > SecurityDelegation)
        return fail(ERROR_INVALID_PARAMETER);
    auto dup = std::make_shared<TokenObject>();
    // The new token gets a fixed set of rights, whatever the source had: enough to query it, check
    // membership with it and duplicate it again.
    dup->access = TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_DUPLICATE;
    // Taken from the source token and not from the profile, so a duplicate agrees with its
    // original.
    dup->admin = tok->admin;
    dup->impersonation = true;
    HANDLE h = PlatHandleAlloc(dup);
    if (h == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    *DuplicateTokenHandle = h;
    return TRUE;
}

extern "C" BOOL CheckTokenMembership(HANDLE TokenHandle, PSID SidToCheck, PBOOL IsMember) {
    if (IsMember == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *IsMember = FALSE;
    bool admin;
    if (TokenHandle == nullptr) {
        admin = PlatProfileDword("Administrator") != 0;
    } else {
        auto tok = get_token(TokenHandle);
        if (!tok) return fail(ERROR_INVALID_HANDLE);
        // A token straight from OpenProcessToken is a primary one and is refused. It has to go
        // through DuplicateToken first.
        if (!tok->impersonation) return fail(ERROR_NO_IMPERSONATION_TOKEN);
        if ((tok->access & TOKEN_QUERY) == 0) return fail(ERROR_ACCESS_DENIED);
        admin = tok->admin;
    }
    // The SID is checked after the token, so with both wrong the caller sees the token's error.
    if (sid_length(SidToCheck) == 0) return fail(ERROR_INVALID_SID);
    // The user's own SID is not part of token_groups and needs its own comparison.
    SidBytes user = user_sid();
    if (sid_equal(SidToCheck, user.data())) {
        *IsMember = TRUE;
        return TRUE;
    }
    for (const TokenGroup& g : token_groups(admin)) {
        if ((g.attributes & SE_GROUP_ENABLED) != 0 && sid_equal(SidToCheck, g.sid.data())) {
            *IsMember = TRUE;
            break;
        }
    }
    // No match is still a successful call. The return value tells whether the check ran, and
    // IsMember holds its result.
    return TRUE;
}

extern "C" BOOL GetUserProfileDirectoryW(HANDLE hToken, LPWSTR lpProfileDir, LPDWORD lpcchSize) {
    // The token has to be open with TOKEN_QUERY, but it does not choose the folder: the lookup
    // below gets a null token.
    auto tok = get_token(hToken);
    if (!tok) return fail(ERROR_INVALID_HANDLE);
    if ((tok->access & TOKEN_QUERY) == 0) return fail(ERROR_ACCESS_DENIED);
    if (lpcchSize == nullptr) return fail(ERROR_INVALID_PARAMETER);
    WCHAR path[MAX_PATH];
    HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_PROFILE | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(hr)) return fail(ERROR_FILENAME_EXCED_RANGE);
    // The count includes the terminator, so a path of 14 characters needs 15.
    const DWORD need = static_cast<DWORD>(std::char_traits<char16_t>::length(path) + 1);
    // A size query and a short buffer end the same way: the needed count is stored and no part of
    // the path is written.
    if (lpProfileDir == nullptr || *lpcchSize < need) {
        *lpcchSize = need;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpProfileDir, path, need * sizeof(WCHAR));
    *lpcchSize = need;
    return TRUE;
}

// ---------------------------------------------------------------- SID exports

extern "C" BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority, BYTE nSubAuthorityCount,
                                         DWORD nSubAuthority0, DWORD nSubAuthority1, DWORD nSubAuthority2,
                                         DWORD nSubAuthority3, DWORD nSubAuthority4, DWORD nSubAuthority5,
                                         DWORD nSubAuthority6, DWORD nSubAuthority7, PSID* pSid) {
    if (pSid == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *pSid = nullptr;
    // The limit is 8 because there are eight value parameters, although a SID may hold more
    // sub-authorities.
    if (pIdentifierAuthority == nullptr || nSubAuthorityCount > 8) return fail(ERROR_INVALID_PARAMETER);
    const DWORD subs[8] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                           nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
    const size_t len = kSidHeader + 4u * nSubAuthorityCount;
    // Allocated with malloc to match the free in FreeSid. SIDs from here must not go to LocalFree.
    BYTE* s = static_cast<BYTE*>(std::malloc(len));
    if (s == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    s[0] = SID_REVISION;
    s[1] = nSubAuthorityCount;
    std::memcpy(s + 2, pIdentifierAuthority->Value, 6);
    // Values beyond the given count are ignored.
    std::memcpy(s + kSidHeader, subs, 4u * nSubAuthorityCount);
    *pSid = s;
    return TRUE;
}

// For SIDs from AllocateAndInitializeSid. Null is allowed, and the answer is null in any case.
extern "C" PVOID FreeSid(PSID pSid) {
    std::free(pSid);
    return nullptr;
}

extern "C" BOOL IsValidSid(PSID pSid) { return sid_length(pSid) != 0 ? TRUE : FALSE; }

extern "C" BOOL EqualSid(PSID pSid1, PSID pSid2) {
    if (sid_length(pSid1) == 0 || sid_length(pSid2) == 0) return fail(ERROR_INVALID_SID);
    // Clearing the error lets a caller read FALSE correctly: with ERROR_SUCCESS the SIDs are valid
    // but different, with ERROR_INVALID_SID one is malformed.
    SetLastError(ERROR_SUCCESS);
    return sid_equal(pSid1, pSid2) ? TRUE : FALSE;
}

// A null or malformed SID answers 0, and the last error is not set.
extern "C" DWORD GetLengthSid(PSID pSid) { return static_cast<DWORD>(sid_length(pSid)); }

extern "C" DWORD GetSidLengthRequired(UCHAR nSubAuthorityCount) {
    return static_cast<DWORD>(kSidHeader + 4u * nSubAuthorityCount);
}

extern "C" BOOL CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid) {
    const size_t len = sid_length(pSourceSid);
    if (len == 0) return fail(ERROR_INVALID_SID);
    if (pDestinationSid == nullptr || nDestinationSidLength < len) return fail(ERROR_INSUFFICIENT_BUFFER);
    // memmove, so source and destination may overlap. Bytes beyond the SID's length stay as they
    // were.
    std::memmove(pDestinationSid, pSourceSid, len);
    return TRUE;
}

extern "C" BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) {
    if (StringSid == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *StringSid = nullptr;
    if (sid_length(Sid) == 0) return fail(ERROR_INVALID_SID);
    const BYTE* s = static_cast<const BYTE*>(Sid);
    // Writes the numeric form without looking for an alias, unlike sid_to_text: Everyone comes out
    // as "S-1-1-0" and not as "WD".
    std::string t = "S-1-";
    const uint64_t a = sid_authority(s);
    if (a >> 32) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(a));
        t += hex;
    } else {
        t += std::to_string(a);
    }
    for (size_t i = 0; i < s[1]; ++i) t += "-" + std::to_string(sid_sub(s, i));
    std::u16string w = PlatUtf8ToUtf16(t);
    // The text lives in a LocalAlloc block that passes to the caller, who releases it with
    // LocalFree. The extra character is the terminator.
    WCHAR* out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (w.size() + 1) * sizeof(WCHAR)));
    if (out == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    *StringSid = out;
    return TRUE;
}

// ---------------------------------------------------------------- ACL exports

extern "C" BOOL InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
    if (pAcl == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (nAclLength < sizeof(ACL)) return fail(ERROR_INSUFFICIENT_BUFFER);
    if (nAclLength > MAX_ACL_SIZE || dwAclRevision < ACL_REVISION || dwAclRevision > ACL_REVISION_DS)
        return fail(ERROR_INVALID_PARAMETER);
    ACL a{};
    a.AclRevision = static_cast<BYTE>(dwAclRevision);
    // For a length of 30 the ACL claims 28 bytes. acl_used refuses a size that is not a multiple
    // of 4.
    a.AclSize = static_cast<WORD>(nAclLength & ~3u);   // ACEs are whole DWORDs; never claim more than given
    // Just the header is written. The space behind it keeps its old bytes, which do not matter
    // while AceCount is 0.
    std::memcpy(pAcl, &a, sizeof a);
    return TRUE;
}

extern "C" BOOL IsValidAcl(PACL pAcl) { return acl_used(pAcl) != 0 ? TRUE : FALSE; }

extern "C" BOOL AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    return add_ace(pAcl, ACCESS_ALLOWED_ACE_TYPE, dwAceRevision, 0, AccessMask, pSid);
}

extern "C" BOOL AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask, PSID pSid) {
    return add_ace(pAcl, ACCESS_ALLOWED_ACE_TYPE, dwAceRevision, AceFlags, AccessMask, pSid);
}

extern "C" BOOL AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    return add_ace(pAcl, ACCESS_DENIED_ACE_TYPE, dwAceRevision, 0, AccessMask, pSid);
}

// ---------------------------------------------------------------- descriptor exports

extern "C" BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
    if (pSecurityDescriptor == nullptr) return fail(ERROR_INVALID_PARAMETER);
    if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
    // A zeroed record is an absolute descriptor without owner, group or DACL, since
    // SE_SELF_RELATIVE is clear. The setters for DACL and owner rely on that form.
    SECURITY_DESCRIPTOR sd{};
    sd.Revision = SECURITY_DESCRIPTOR_REVISION;
    std::memcpy(pSecurityDescriptor, &sd, sizeof sd);
    return TRUE;
}

extern "C" BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent, PACL pDacl,
                                          BOOL bDaclDefaulted) {
    if (pSecurityDescriptor == nullptr) return fail(ERROR_INVALID_PARAMETER);
    SECURITY_DESCRIPTOR sd;
    // Four bytes first: a self-relative descriptor may be shorter than the absolute record, so the
    // full copy waits until the form is known.
    std::memcpy(&sd, pSecurityDescriptor, 4);
    if (sd.Revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
    if ((sd.Control & SE_SELF_RELATIVE) != 0) return fail(ERROR_INVALID_SECURITY_DESCR);
    std::memcpy(&sd, pSecurityDescriptor, sizeof sd);
    // Both bits are cleared first, so an earlier defaulted mark does not survive a new DACL.
    sd.Control = static_cast<WORD>(sd.Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (bDaclPresent) {
        sd.Control |= SE_DACL_PRESENT;
        if (bDaclDefaulted) sd.Control |= SE_DACL_DEFAULTED;
        // The pointer alone is stored, so the ACL has to live as long as the descriptor is used. A
        // null pDacl with bDaclPresent set makes a null DACL, which is not the same as having
        // none.
        sd.Dacl = pDacl;
    } else {
        sd.Dacl = nullptr;
    }
    std::memcpy(pSecurityDescriptor, &sd, sizeof sd);
    return TRUE;
}

extern "C" BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pOwner,
                                           BOOL bOwnerDefaulted) {
    if (pSecurityDescriptor == nullptr) return fail(ERROR_INVALID_PARAMETER);
    SECURITY_DESCRIPTOR sd;
    std::memcpy(&sd, pSecurityDescriptor, 4);
    if (sd.Revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
    if ((sd.Control & SE_SELF_RELATIVE) != 0) return fail(ERROR_INVALID_SECURITY_DESCR);
    // Null is accepted and removes the owner. Any other SID has to be well formed before it is
    // stored, and then it is referenced, not copied.
    if (pOwner != nullptr && sid_length(pOwner) == 0) return fail(ERROR_INVALID_SID);
    std::memcpy(&sd, pSecurityDescriptor, sizeof sd);
    sd.Owner = pOwner;
    sd.Control = static_cast<WORD>(sd.Control & ~SE_OWNER_DEFAULTED);
    if (bOwnerDefaulted) sd.Control |= SE_OWNER_DEFAULTED;
    std::memcpy(pSecurityDescriptor, &sd, sizeof sd);
    return TRUE;
}

extern "C" BOOL SetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                             SECURITY_DESCRIPTOR_CONTROL ControlBitsOfInterest,
                                             SECURITY_DESCRIPTOR_CONTROL ControlBitsToSet) {
    if (pSecurityDescriptor == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const WORD allowed = SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED | SE_DACL_PROTECTED |
                         SE_SACL_PROTECTED;
    // A bit to set must also be among the bits of interest. To clear a bit, name it as of interest
    // and leave it out of the second mask.
    if ((ControlBitsOfInterest & ~allowed) != 0 || (ControlBitsToSet & ~ControlBitsOfInterest) != 0)
        return fail(ERROR_INVALID_PARAMETER);
    SECURITY_DESCRIPTOR sd;
    std::memcpy(&sd, pSecurityDescriptor, 4);
    if (sd.Revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
    sd.Control = static_cast<WORD>((sd.Control & ~ControlBitsOfInterest) | ControlBitsToSet);
    // The control word sits at byte 2 in both forms. Writing back just these two bytes lets the
    // call work on self-relative descriptors too.
    std::memcpy(static_cast<BYTE*>(pSecurityDescriptor) + 2, &sd.Control, 2);
    return TRUE;
}

extern "C" BOOL GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent,
                                          PACL* pDacl, LPBOOL lpbDaclDefaulted) {
    if (lpbDaclPresent == nullptr || pDacl == nullptr || lpbDaclDefaulted == nullptr)
        return fail(ERROR_INVALID_PARAMETER);
    SdView v;
    if (!read_sd(pSecurityDescriptor, &v)) return fail(ERROR_UNKNOWN_REVISION);
    *lpbDaclPresent = (v.control & SE_DACL_PRESENT) != 0 ? TRUE : FALSE;
    // Without a DACL the other two outputs are left untouched, so a caller must look at
    // lpbDaclPresent first. The returned ACL pointer leads to the descriptor's own ACL, not to a
    // copy.
    if (*lpbDaclPresent) {
        *pDacl = reinterpret_cast<PACL>(const_cast<BYTE*>(v.dacl));
        *lpbDaclDefaulted = (v.control & SE_DACL_DEFAULTED) != 0 ? TRUE : FALSE;
    }
    return TRUE;
}

extern "C" BOOL IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    SdView v;
    // A null or unknown record and a malformed part give the same error.
    if (!read_sd(pSecurityDescriptor, &v) || !sd_valid(v)) return fail(ERROR_INVALID_SECURITY_DESCR);
    return TRUE;
}

extern "C" DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    SdView v;
    if (!read_sd(pSecurityDescriptor, &v) || !sd_valid(v)) return 0;
    AclHeader h{};
    // Uses the ACL's declared size, so its free tail counts as part of the descriptor.
    const size_t daclSize = v.dacl != nullptr && read_acl_header(v.dacl, &h) ? h.size : 0;
    // In the absolute form the parts lie elsewhere, so their sizes are added up. An absent SID
    // adds 0, because sid_length answers 0 for null.
    if ((v.control & SE_SELF_RELATIVE) == 0)
        return static_cast<DWORD>(sizeof(SECURITY_DESCRIPTOR) + sid_length(v.owner) + sid_length(v.group) + daclSize);
    const BYTE* base = static_cast<const BYTE*>(pSecurityDescriptor);
    // The parts may lie in any order, so the length is the farthest end. For "O:BAD:" converted
    // below, the owner ends at 20 + 16 = 36 and the empty DACL at 44.
    size_t end = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
    if (v.owner != nullptr) end = std::max(end, static_cast<size_t>(v.owner - base) + sid_length(v.owner));
    if (v.group != nullptr) end = std::max(end, static_cast<size_t>(v.group - base) + sid_length(v.group));
    if (v.dacl != nullptr) end = std::max(end, static_cast<size_t>(v.dacl - base) + daclSize);
    return static_cast<DWORD>(end);
}

extern "C" BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                     DWORD StringSDRevision,
                                                                     PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                     PULONG SecurityDescriptorSize) {
    if (StringSecurityDescriptor == nullptr || SecurityDescriptor == nullptr) return fail(ERROR_INVALID_PARAMETER);
    *SecurityDescriptor = nullptr;
    if (StringSDRevision != SDDL_REVISION_1) return fail(ERROR_UNKNOWN_REVISION);
    std::string text;
    for (const WCHAR* p = StringSecurityDescriptor; *p != 0; ++p) {
        // Characters above 0x7E are refused, so the narrowing below loses nothing.
        if (*p > 0x7E) return fail(ERROR_INVALID_PARAMETER);
        text += static_cast<char>(*p);
    }
    SdText sd;
    SdParser parser(text);
    DWORD e = parser.parse(&sd);
    if (e != ERROR_SUCCESS) return fail(e);

    size_t daclSize = 0;
    if (sd.daclPresent && !sd.nullDacl) {
        daclSize = sizeof(ACL);
        // The same sum as aceSize in add_ace, so the ACEs fill the ACL exactly. It is a multiple
        // of 4, so InitializeAcl does not round it down.
        for (const TextAce& a : sd.aces) daclSize += offsetof(ACCESS_ALLOWED_ACE, SidStart) + a.sid.size();
        if (daclSize > MAX_ACL_SIZE) return fail(ERROR_INVALID_PARAMETER);
    }
    SECURITY_DESCRIPTOR_RELATIVE rel{};
    rel.Revision = SECURITY_DESCRIPTOR_REVISION;
    rel.Control = SE_SELF_RELATIVE;
    size_t at = sizeof rel;
    // For "D:(A;;GA;;;WD)" the DACL takes 8 + 8 + 12 = 28 bytes, the total is 20 + 28 = 48, and
    // rel.Dacl becomes 20.
    const size_t total = at + sd.owner.size() + sd.group.size() + daclSize;
    // One block holds the header and all parts, so the caller releases the whole descriptor with a
    // single LocalFree.
    BYTE* out = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, total));
    if (out == nullptr) return fail(ERROR_NOT_ENOUGH_MEMORY);
    std::memset(out, 0, total);
    if (!sd.owner.empty()) {
        rel.Owner = static_cast<DWORD>(at);
        std::memcpy(out + at, sd.owner.data(), sd.owner.size());
        at += sd.owner.size();
    }
    if (!sd.group.empty()) {
        rel.Group = static_cast<DWORD>(at);
        std::memcpy(out + at, sd.group.data(), sd.group.size());
        at += sd.group.size();
    }
    if (sd.daclPresent) {
        rel.Control |= SE_DACL_PRESENT | sd.daclControl;
        // For a null DACL the present bit stays set while rel.Dacl stays 0, which read_sd turns
        // back into a null pointer.
        if (!sd.nullDacl) {
            rel.Dacl = static_cast<DWORD>(at);
            PACL acl = reinterpret_cast<PACL>(out + at);
            InitializeAcl(acl, static_cast<DWORD>(daclSize), ACL_REVISION);
            for (const TextAce& a : sd.aces) {
                // add_ace takes a non-const SID pointer, hence the copy of the const entry.
                SidBytes sid = a.sid;
                add_ace(acl, a.type, ACL_REVISION, a.flags, a.mask, sid.data());
            }
        }
    }
    // The header goes in last, because its offsets and control bits are collected while the parts
    // are laid out.
    std::memcpy(out, &rel, sizeof rel);
    *SecurityDescriptor = out;
    if (SecurityDescriptorSize != nullptr) *SecurityDescriptorSize = static_cast<ULONG>(total);
    return TRUE;
}

// ---------------------------------------------------------------- descriptor text

// A descriptor without a DACL answers "" like a null descriptor (the object
// then takes its creator's default DACL); so does one that is not valid.
// Deny ACEs are written "(D;...)" and ACE flags by their two-letter codes.
std::string PlatSecurityToText(const void* securityDescriptor) {
    SdView v;
    if (securityDescriptor == nullptr || !read_sd(securityDescriptor, &v) || !sd_valid(v)) return "";
    if ((v.control & SE_DACL_PRESENT) == 0) return "";
    // Differs from an empty DACL, which ends up as a bare "D:".
    if (v.dacl == nullptr) return "D:NO_ACCESS_CONTROL";
    std::string t = "D:";
    // SdParser::dacl accepts these flags in any order, so the text can be read back.
    if ((v.control & SE_DACL_PROTECTED) != 0) t += "P";
    if ((v.control & SE_DACL_AUTO_INHERIT_REQ) != 0) t += "AR";
    if ((v.control & SE_DACL_AUTO_INHERITED) != 0) t += "AI";
    AclHeader h;
    // sd_valid has already walked this ACL through acl_used, so the loop can trust the count and
    // sizes without checking them again.
    read_acl_header(v.dacl, &h);
    size_t at = sizeof(ACL);
    for (WORD i = 0; i < h.count; ++i) {
        ACE_HEADER ace;
        std::memcpy(&ace, v.dacl + at, sizeof ace);
        if (ace.AceType == ACCESS_ALLOWED_ACE_TYPE || ace.AceType == ACCESS_DENIED_ACE_TYPE) {
            DWORD mask;
            std::memcpy(&mask, v.dacl + at + offsetof(ACCESS_ALLOWED_ACE, Mask), 4);
            const BYTE* sid = v.dacl + at + offsetof(ACCESS_ALLOWED_ACE, SidStart);
            t += ace.AceType == ACCESS_ALLOWED_ACE_TYPE ? "(A;" : "(D;";
            // The GUID fields stay empty. An inheritable grant of GENERIC_ALL to Everyone reads
            // "(A;OICI;0x10000000;;;WD)".
            t += ace_flags_text(ace.AceFlags) + ";" + mask_text(mask) + ";;;" + sid_to_text(sid) + ")";
        } else {
            char buf[24];
            // Other ACE types appear by number with empty fields, so type 5 gives "(0x05;;;;;)".
            // SdParser does not accept this form.
            std::snprintf(buf, sizeof buf, "(0x%02X;;;;;)", ace.AceType);
            t += buf;
        }
        at += ace.AceSize;
    }
    return t;
}

std::string PlatSecurityOwnerText(const void* securityDescriptor) {
    SdView v;
    // Without an owner the answer is empty, just as for a descriptor that cannot be read.
    if (securityDescriptor == nullptr || !read_sd(securityDescriptor, &v) || !sd_valid(v) || v.owner == nullptr)
        return "";
    return "O:" + sid_to_text(v.owner);
}
