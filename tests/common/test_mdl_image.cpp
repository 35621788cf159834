// The model image: layout arithmetic, the bounds-checked writer, serialisation
// of hand-built and sample builds, and validation plus relocation of good,
// damaged and randomly mutated images.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/mdl_image.h"
#include "model/model.h"
#include "plat_fixture.h"
#include "plat_test.h"
#include "sample_install.h"
#include "windows.h"

namespace {

// The path exists only once SampleInstallDriver has run, so only tests of the MdlImageSample
// class, whose SetUp installs the driver, may compile it.
const WCHAR kSampleDataFile[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\QMSAMPLE.QPD";

// An 8-byte aligned copy of image bytes.
struct ImageCopy {
    // The storage is made of 64-bit words because relocation needs an aligned block. The size is
    // rounded up and one spare word added: 13 bytes give (13 + 7) / 8 + 1 = 3 words, and an empty
    // input still has one word to point at. cb keeps the exact byte count, so the zeroed slack
    // never reaches Bytes() or the length passed to MdlRelocateModel.
    explicit ImageCopy(const std::vector<uint8_t>& bytes) : words((bytes.size() + 7) / 8 + 1), cb(static_cast<uint32_t>(bytes.size())) {
        std::memcpy(words.data(), bytes.data(), bytes.size());
    }
    // Relocation through this pointer rewrites the words in place. Afterwards the references are
    // addresses inside this very buffer, so a relocated copy must keep its storage while anything
    // reads it; to get a second relocated image, build another ImageCopy from the serialised
    // bytes.
    ModelImage* image() { return reinterpret_cast<ModelImage*>(words.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(words.data()); }
    // Takes a snapshot of exactly cb bytes, which the tests compare with the input to show that a
    // refused image was not written to.
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(bytes(), bytes() + cb); }
    std::vector<uint64_t> words;
    uint32_t cb;
};

// Serialises a build (freed) into bytes; empty on failure.
std::vector<uint8_t> serialize(ModelBuild* build) {
    uint32_t cb = 0;
    // MdlBuildModelImage consumes the build, so callers must not use or free it afterwards. The
    // image it returns belongs to this function: its bytes are copied out first and the block is
    // then released with MdlFreeMemory.
    ModelImage* image = MdlBuildModelImage(build, &cb);
    if (image == nullptr) return {};
    std::vector<uint8_t> bytes(MdlImageBytes(image), MdlImageBytes(image) + cb);
    MdlFreeMemory(image);
    return bytes;
}

// Gives the raw 64-bit word of a serialised image, which is a plain offset or a tagged one
// depending on the field. The offset need not be a multiple of 8, as records may start at any even
// position.
uint64_t word(const std::vector<uint8_t>& b, size_t offset) { return MdlReadU64(b.data(), offset); }

// ---------------------------------------------------------------- a reader of relocated images
//
// Reads every record a relocated image promises to its readers, as offsets
// from the image start, so copies at different addresses give the same text.
// Run on accepted mutated images, it shows that the guarantees keep readers
// inside the block (the sanitizers watch every read).
class Walker {
public:
    explicit Walker(const uint8_t* base) : base_(base) {}

    // Walks the image in a fixed order: nodes, slots, Exclusive entries, DLL names, command
    // blocks, fonts. It reads references as live addresses and has no bounds checks of its own, so
    // the image must have been accepted by MdlRelocateModel first.
    std::string Walk() {
        // The version is stored inside the header, not behind a reference. Wide reads until a zero
        // unit, so it relies on validation having refused a version without a terminator.
        out_ += "version " + Wide(base_ + MDL_HDR_FILE_VERSION) + " length " + std::to_string(MdlImageLength(Image())) + "\n";
        for (const uint8_t* n = MdlReadRef(base_, MDL_HDR_NODE_LIST); n != nullptr; n = MdlReadRef(n, MDL_NODE_NEXT)) Node(n);
        // 10434 is the highest id that owns a slot. Ids in the gaps between the ranges give offset
        // 0 and are skipped, as are slots whose word is 0.
        for (uint32_t id = 1; id <= 10434; ++id) {
            uint32_t slot = MdlImageSlotOffset(id);
            if (slot != 0 && MdlReadU64(base_, slot) != 0) out_ += "slot " + std::to_string(id) + " " + Off(MdlReadRef(base_, slot)) + "\n";
        }
        // Exclusive entries form a contiguous array rather than a linked list, so this loop steps
        // by record size instead of following a reference.
        const uint8_t* entry = MdlReadRef(base_, MDL_HDR_EXCLUSIVE);
        while (entry != nullptr) {
            out_ += "rules " + Off(entry) + " symbol " + std::to_string(MdlReadU16(entry, MDL_FRULES_SYMBOL)) + "\n";
            Judge(entry, MDL_FRULES_EXCLUDE);
            Judge(entry, MDL_FRULES_GREY);
            Judge(entry, MDL_FRULES_THIRD);
            for (const uint8_t* r = MdlReadRef(entry, MDL_FRULES_ITEMS); r != nullptr; r = MdlReadRef(r, MDL_CRULE_NEXT)) {
                out_ += " choice rule " + std::to_string(MdlReadU16(r, MDL_CRULE_VALUE)) + "\n";
                Judge(r, MDL_CRULE_EXCLUDE);
                Judge(r, MDL_CRULE_GREY);
                Judge(r, MDL_CRULE_THIRD);
            }
            for (const uint8_t* a = MdlReadRef(entry, MDL_FRULES_ALERTS); a != nullptr; a = MdlReadRef(a, MDL_ALERT_NEXT)) {
                out_ += " alert " + std::to_string(MdlReadU16(a, MDL_ALERT_MESSAGE)) + "\n";
                Judge(a, MDL_ALERT_JUDGE);
                for (const uint8_t* x = MdlReadRef(a, MDL_ALERT_ACTIONS); x != nullptr; x = MdlReadRef(x, MDL_ALACT_NEXT))
                    Transacts(MdlReadRef(x, MDL_ALACT_TRANSACTS));
            }
            Transacts(MdlReadRef(entry, MDL_FRULES_TRANSACTS));
            Transacts(MdlReadRef(entry, MDL_FRULES_TRANSACTS2));
            // The next word serves only as a "there is another entry" flag, and the position comes
            // from MDL_FRULES_SIZE. This works because validation refuses an image whose next word
            // names anything but the directly following entry.
            entry = MdlReadU64(entry, MDL_FRULES_NEXT) != 0 ? entry + MDL_FRULES_SIZE : nullptr;
        }
        out_ += "uires " + Wide(MdlReadRef(base_, MDL_HDR_UIRES_DLL)) + " excdep " + Wide(MdlReadRef(base_, MDL_HDR_EXCDEP_DLL)) + "\n";
        // The header words from MDL_HDR_JOB_START to MDL_HDR_PAGE_END, both included, each refer
        // to one command block. Block returns at once for a null reference, so unused words need
        // no test here.
        for (uint32_t w = MDL_HDR_JOB_START; w <= MDL_HDR_PAGE_END; w += 8) Block(MdlReadRef(base_, w), 1);
        Fonts(MDL_HDR_DEVICE_FONTS, MDL_HDR_DEVICE_FONT_COUNT);
        Fonts(MDL_HDR_CARTRIDGE_FONTS, MDL_HDR_CARTRIDGE_FONT_COUNT);
        return out_;
    }

private:
    const ModelImage* Image() const { return reinterpret_cast<const ModelImage*>(base_); }
    // Addresses are printed relative to the image start. Printing them raw would make the texts of
    // two copies differ and break the comparison in CopiesAtTwoAddressesRelocateToTheSameModel.
    std::string Off(const uint8_t* p) const { return p == nullptr ? "0" : std::to_string(p - base_); }
    // A null reference prints as a bare dash and an empty string as a pair of quotes, so the two
    // stay distinguishable in the text.
    static std::string Ansi(const uint8_t* p) { return p == nullptr ? "-" : "\"" + std::string(reinterpret_cast<const char*>(p)) + "\""; }
    // Keeps the low seven bits of each unit, which is exact for ASCII text only. The index
    // advances by 2 because it counts bytes, not characters.
    static std::string Wide(const uint8_t* p) {
        if (p == nullptr) return "-";
        std::string s;
        for (size_t i = 0; MdlReadU16(p, i) != 0; i += 2) s += static_cast<char>(MdlReadU16(p, i) & 0x7F);
        return s;
    }

    // Prints one judge as kind/operand pairs. A null reference means there is no judge and gives
    // an empty line.
    void Judge(const uint8_t* record, size_t offset) {
        const uint8_t* code = MdlReadRef(record, offset);
        out_ += "  judge " + Off(code) + ":";
        if (code == nullptr) {
            out_ += "\n";
            return;
        }
        // The loop has no length to stop at: only the END operator ends it. An image whose judge
        // lacks that instruction must therefore be refused before it gets here, which is what the
        // "judge never ends" case checks. The END pair is printed before the break.
        for (size_t i = 0;; i += MDL_INSTR_SIZE) {
            RuleInstr in = MdlReadInstr(code, i);
            out_ += " " + std::to_string(in.kind) + "/" + std::to_string(in.operand);
            if (in.kind == RULE_INSTR_OPERATOR && in.operand == RULE_OP_END) break;
        }
        out_ += "\n";
    }

    // Takes the first record of a list, or null for an empty one, and prints each transact with
    // its judge and its target=value actions.
    void Transacts(const uint8_t* t) {
        for (; t != nullptr; t = MdlReadRef(t, MDL_TRANSACT_NEXT)) {
            out_ += " transact " + Off(t) + "\n";
            Judge(t, MDL_TRANSACT_JUDGE);
            for (const uint8_t* a = MdlReadRef(t, MDL_TRANSACT_ACTIONS); a != nullptr; a = MdlReadRef(a, MDL_ACTION_NEXT))
                out_ += "  action " + std::to_string(MdlReadU16(a, MDL_ACTION_TARGET)) + "=" +
                        std::to_string(MdlReadI32(a, MDL_ACTION_VALUE)) + "\n";
        }
    }

    // Walks a list of choices. The value, command and next link lie at the same offsets in every
    // choice record, while the fields behind them depend on the shape, so reading them with the
    // wrong shape would misinterpret the record.
    void Choices(const uint8_t* c, MdlValueShape shape) {
        for (; c != nullptr; c = MdlReadRef(c, MDL_CHOICE_NEXT)) {
            out_ += "  choice " + std::to_string(MdlReadU16(c, MDL_CHOICE_VALUE)) + " " + Ansi(MdlReadRef(c, MDL_CHOICE_COMMAND));
            if (shape == MDL_SHAPE_PAGE) {
                for (const uint8_t* a = MdlReadRef(c, MDL_PAGE_CHOICE_AREAS); a != nullptr; a = MdlReadRef(a, MDL_AREA_NEXT))
                    out_ += " area " + std::to_string(MdlReadU16(a, MDL_AREA_RESOLUTION)) + "/" + std::to_string(MdlReadI32(a, MDL_AREA_EXTRA_B));
            } else if (shape == MDL_SHAPE_SLOT) {
                const uint8_t* papers = MdlReadRef(c, MDL_SLOT_CHOICE_PAPERS);
                // The papers are a packed array of 16-bit values, hence the step of 2 bytes. A
                // count of zero or less reads nothing, so the array reference is not touched in
                // that case.
                for (int32_t i = 0; i < MdlReadI32(c, MDL_SLOT_CHOICE_COUNT); ++i) out_ += " " + std::to_string(MdlReadU16(papers, 2 * i));
            } else if (shape == MDL_SHAPE_FONT) {
                const uint8_t* first = MdlReadRef(c, MDL_FONT_CHOICE_FIRST);
                const uint8_t* second = MdlReadRef(c, MDL_FONT_CHOICE_SECOND);
                // The two arrays run in parallel: entry i of the first pairs with entry i of the
                // second. Each entry is an 8-byte reference to a string, and a null one prints as
                // a dash.
                for (int32_t i = 0; i < MdlReadI32(c, MDL_FONT_CHOICE_COUNT); ++i)
                    out_ += " " + Ansi(MdlReadRef(first, 8 * i)) + ">" + Ansi(MdlReadRef(second, 8 * i));
            }
            out_ += "\n";
        }
    }

    // Prints a node and whatever its value reference leads to. Offsets of the rules and values are
    // included so that sharing between nodes shows up in the text.
    void Node(const uint8_t* n) {
        uint16_t type = MdlReadU16(n, MDL_NODE_TYPE);
        out_ += "node " + Off(n) + " symbol " + std::to_string(MdlReadU16(n, MDL_NODE_SYMBOL)) + " variant " +
                std::to_string(MdlReadU16(n, MDL_NODE_VARIANT)) + " id " + std::to_string(MdlReadU16(n, MDL_NODE_FEATURE_ID)) +
                " type " + std::to_string(type) + " rules " + Off(MdlReadRef(n, MDL_NODE_RULES)) + " values " +
                Off(MdlReadRef(n, MDL_NODE_VALUES)) + "\n";
        if (const uint8_t* cmds = MdlReadRef(n, MDL_NODE_COMMANDS))
            out_ += "  commands " + Ansi(MdlReadRef(cmds, MDL_CMDS_PREFIX)) + " " + Ansi(MdlReadRef(cmds, MDL_CMDS_SUFFIX)) + "\n";
        const uint8_t* v = MdlReadRef(n, MDL_NODE_VALUES);
        // A node may have no values, for example a PICKONE node without choices. Its header line
        // is then the whole output.
        if (v == nullptr) return;
        // The value reference carries no type of its own: what it points to follows from the
        // node's type alone. A node type changed by damage would otherwise make the reader treat
        // one record layout as another.
        MdlValueShape shape = MdlFeatureValueShape(type);
        switch (shape) {
            case MDL_SHAPE_BOOLEAN:
                out_ += "  boolean " + Ansi(MdlReadRef(v, MDL_BOOL_TRUE_TEXT)) + " " + Ansi(MdlReadRef(v, MDL_BOOL_FALSE_TEXT)) + "\n";
                break;
            case MDL_SHAPE_NUMERIC: out_ += "  numeric " + std::to_string(MdlReadI32(v, MDL_NUM_MAXIMUM)) + "\n"; break;
            case MDL_SHAPE_STRING: out_ += "  string " + std::to_string(MdlReadU16(v, MDL_STR_MAX_LENGTH)) + "\n"; break;
            case MDL_SHAPE_NONE: break;
            // The remaining shapes are lists of choices, and Choices prints the extra fields of
            // those that have them.
            default: Choices(v, shape); break;
        }
    }

    // Prints a block and, through conditional items, the blocks nested in it. The depth only sets
    // the indentation and does not limit the recursion, which ends when no further conditional
    // item names a block.
    void Block(const uint8_t* b, int depth) {
        if (b == nullptr) return;
        out_ += std::string(static_cast<size_t>(depth), ' ') + "block " + Off(b) + "\n";
        Judge(b, MDL_BLOCK_JUDGE);
        // Both lists are read whatever the judge would decide, because the walker checks that
        // every reachable record is readable and does not evaluate conditions.
        for (size_t list : {MDL_BLOCK_ITEMS, MDL_BLOCK_ELSE_ITEMS}) {
            for (const uint8_t* i = MdlReadRef(b, list); i != nullptr; i = MdlReadRef(i, MDL_CITEM_NEXT)) {
                uint64_t kind = MdlReadU64(i, MDL_CITEM_KIND);
                out_ += std::string(static_cast<size_t>(depth), ' ') + " item " + std::to_string(kind);
                if (kind == CMD_ITEM_STRING && MdlReadRef(i, MDL_CITEM_TEXT) != nullptr) {
                    // Readers may copy `length` bytes of the text.
                    std::string text(reinterpret_cast<const char*>(MdlReadRef(i, MDL_CITEM_TEXT)),
                                     static_cast<size_t>(MdlReadU64(i, MDL_CITEM_LENGTH)));
                    out_ += " " + std::to_string(text.size());
                }
                out_ += "\n";
                if (kind == CMD_ITEM_CONDITIONAL) Block(MdlReadRef(i, MDL_CITEM_BLOCK), depth + 1);
            }
        }
    }

    void Fonts(uint32_t word, uint32_t countWord) {
        int32_t n = MdlReadI32(base_, countWord);
        // The count is tested before the reference is followed. An empty list may still hold a
        // non-zero word that relocation leaves as a plain offset, and following that as an address
        // would leave the block; EmptyFontListKeepsAWordThatIsNeverRelocated pins this down.
        const uint8_t* array = n > 0 ? MdlReadRef(base_, word) : nullptr;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* item = MdlReadRef(array, 8 * static_cast<size_t>(i));
            // A null entry ends the list early, even when the count promises more.
            if (item == nullptr) break;
            out_ += "font " + std::to_string(MdlReadI32(item, MDL_FONT_ID)) + " " + Ansi(MdlReadRef(item, MDL_FONT_NAME)) + "\n";
        }
    }

    const uint8_t* base_;
    std::string out_;
};

// The copy must already be relocated, since the walker follows its words as addresses.
std::string walk(const ImageCopy& copy) { return Walker(copy.bytes()).Walk(); }

// ---------------------------------------------------------------- layout and writer

TEST(MdlImageLayout, SlotWordsFollowTheThreeIdRanges) {
    // Slots are 8 bytes each and start at 48, so id 696 lies at 48 + 8 * 695 = 5608. The range
    // 10001 to 10434 comes next in the header, from 5616 to 9080, and the ids 697 to 1543 follow
    // from 9088: 9088 + 8 * 846 = 15856. The second row holds the ids just outside the ranges,
    // which have no slot.
    const struct {
        uint32_t id;
        uint32_t offset;
    } cases[] = {
        {1, 48}, {696, 5608}, {697, 9088}, {1543, 15856}, {10001, 5616}, {10434, 9080},
        {0, 0},  {1544, 0},   {10000, 0},  {10435, 0},    {65535, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(MdlImageSlotOffset(c.id), c.offset);
    }
    // The header slot array and the compiler's slot index agree for every id.
    for (uint32_t id = 0; id <= 11000; ++id) {
        // A negative index means the id has no slot, which MdlImageSlotOffset reports as 0. No
        // real slot can have that offset because the slot array does not start at the beginning of
        // the header.
        int index = MdlFeatureSlotIndex(id);
        ASSERT_EQ(MdlImageSlotOffset(id), index < 0 ? 0u : MDL_HDR_SLOTS + 8u * static_cast<uint32_t>(index)) << id;
    }
}

TEST(MdlImageLayout, TaggedWordsAndStringSizes) {
    // 15954 is even but not a multiple of 4, a position that records may really have. The last
    // value is the highest even offset below the size limit and shows that tagging it still fits
    // into 32 bits.
    for (uint32_t offset : {0u, 15952u, 15954u, MDL_IMAGE_MAX_SIZE - 2}) {
        SCOPED_TRACE(offset);
        uint64_t w = MdlTagOffset(offset);
        // The offset sits above four tag bits whose value is 1, so 15952 becomes 15952 * 16 + 1 =
        // 255233, and shifting right by four gives the offset back.
        EXPECT_EQ(w, uint64_t{offset} * 16 + 1);
        EXPECT_EQ(w >> 32, 0u);
        EXPECT_TRUE(MdlIsTaggedWord(w));
        EXPECT_EQ(MdlTaggedWordOffset(w), offset);
    }
    // Sizes include the terminator and are rounded up to 8 bytes. Seven ANSI characters need
    // exactly 8, eight need 9 and take 16; three wide characters need 8, four need 10 and take 16.
    // A null string takes nothing, whereas an empty one still takes 8.
    const struct {
        const char* ansi;
        size_t cbAnsi;
        const WCHAR* wide;
        size_t cbWide;
    } cases[] = {
        {"", 8, u"", 8},
        {"1234567", 8, u"123", 8},
        {"12345678", 16, u"1234", 16},
        {"123456789012345", 16, u"1234567", 16},
        {nullptr, 0, nullptr, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MdlAnsiStringSize(cases[i].ansi), cases[i].cbAnsi);
        EXPECT_EQ(MdlWideStringSize(cases[i].wide), cases[i].cbWide);
    }
}

TEST(MdlImageWriter, StringsArePaddedAndWritesStayInsideTheBlock) {
    uint8_t block[48];
    std::memset(block, 0, 40);
    std::memset(block + 40, 0xCC, 8);  // sentinel past the block's end
    // The writer is told of 40 bytes although the array has 48, so a write past its limit would
    // land in the sentinel instead of corrupting unrelated memory.
    MdlImageWriter w{block, 40, 0, 0};
    // Zero is both a valid first offset and the failure result. Only the overflow flag tells the
    // two apart.
    EXPECT_EQ(MdlPutAnsiString(&w, ""), 0u);  // offset 0: the first string
    EXPECT_EQ(w.pos, 8u);
    EXPECT_EQ(MdlPutAnsiString(&w, "1234567"), 8u);
    // The string starts at 16 and needs 9 bytes with its terminator, padded to 16, which moves the
    // position to 32.
    EXPECT_EQ(MdlPutAnsiString(&w, "12345678"), 16u);
    EXPECT_EQ(w.pos, 32u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 16)), "12345678");
    EXPECT_EQ(block[24], 0);
    // Four wide characters and a terminator make 10 bytes, padded to 16. From position 32 that
    // would end at 48, past the limit of 40, so the writer sets overflow and leaves the position
    // where it was.
    EXPECT_EQ(MdlPutWideString(&w, u"abcd"), 0u);  // 16 bytes do not fit into 8
    EXPECT_EQ(w.overflow, 1);
    EXPECT_EQ(w.pos, 32u);
    // This string would fit into the 8 bytes that are left, so its refusal comes from the overflow
    // flag alone. Callers can thus make a series of writes and check the flag once at the end.
    EXPECT_EQ(MdlPutAnsiString(&w, "x"), 0u);  // sticky: later writes fail too
    EXPECT_EQ(MdlImageReserve(&w, 0), 0u);
    for (int i = 40; i < 48; ++i) EXPECT_EQ(block[i], 0xCC) << i;

    // Starting at 32 with 8 bytes to write ends exactly at 40, which is allowed: the limit is
    // inclusive of a full block.
    MdlImageWriter exact{block, 40, 32, 0};
    EXPECT_EQ(MdlPutWideString(&exact, u"abc"), 32u);
    EXPECT_EQ(exact.pos, 40u);
    EXPECT_EQ(exact.overflow, 0);
}

TEST(MdlImageWriter, ListToArrayReversed) {
    ChoiceRecord c[3] = {};
    c[0].next = &c[1];
    c[1].next = &c[2];
    void** items = nullptr;
    // Starts at a wrong value so that the check proves the function stores the count.
    uint32_t count = 9;
    ASSERT_EQ(MdlListToArrayReversed(&c[0], &items, &count), 1);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(items[0], &c[2]);
    EXPECT_EQ(items[2], &c[0]);
    // The array belongs to the caller and is released with MdlBuildFree; the records it points to
    // are not part of it and here live on the stack.
    MdlBuildFree(items);
    // An empty list counts as success. Both outputs must be overwritten, as items still holds the
    // address just freed.
    EXPECT_EQ(MdlListToArrayReversed(nullptr, &items, &count), 1);
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(count, 0u);
}

// ---------------------------------------------------------------- hand-built models

class MdlImageBuilt : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        build_ = MdlNewModelBuild();
        ASSERT_NE(build_, nullptr);
        // Ten bytes are the four characters plus the terminator, at two bytes each.
        std::memcpy(build_->header->fileVersion, u"7.68", 10);
    }
    void TearDown() override {
        MdlFreeModelBuild(build_);  // null once serialised
        PlatTest::TearDown();
    }
    // Serialises and gives the build away.
    std::vector<uint8_t> Serialize() {
        // The member is cleared before the call because serialising frees the build. TearDown
        // would otherwise free it a second time.
        ModelBuild* b = build_;
        build_ = nullptr;
        return serialize(b);
    }
    // Appends at the tail, so the order of calls is the order of the list, which the tests on
    // written order depend on. The next field is not set here: finding the end of the list relies
    // on MdlBuildAlloc returning zeroed memory.
    ModelNode* AddNode(uint16_t symbol, uint16_t variant, uint16_t featureId, uint16_t type) {
        auto* n = static_cast<ModelNode*>(MdlBuildAlloc(sizeof(ModelNode)));
        n->symbol = symbol;
        n->variant = variant;
        n->featureId = featureId;
        n->type = type;
        ModelNode** link = &build_->header->nodeList;
        while (*link != nullptr) link = &(*link)->next;
        *link = n;
        return n;
    }
    ChoiceRecord* AddChoice(ModelNode* node, uint16_t value) {
        // The record size follows from the node's type, so the type must be final before choices
        // are added. That lets callers cast the result to SlotChoiceRecord or PageChoiceRecord and
        // fill in the fields beyond the common ChoiceRecord part.
        auto* c = static_cast<ChoiceRecord*>(MdlBuildAlloc(MdlChoiceRecordSize(node->type)));
        c->value = value;
        // The values field is treated as the head of a choice list, which holds only for node
        // types whose values are choices. Boolean nodes set the field directly instead.
        auto** link = reinterpret_cast<ChoiceRecord**>(&node->values);
        while (*link != nullptr) link = &(*link)->next;
        *link = c;
        return c;
    }
    // Rules refer to a judge by this number, not by address. The code is stored as given, so the
    // caller must supply the closing END instruction.
    void AddJudge(int32_t number, std::initializer_list<RuleInstr> code) {
        auto* j = static_cast<JudgeRule*>(MdlBuildAlloc(sizeof(JudgeRule)));
        j->number = number;
        j->cbCode = static_cast<int32_t>(code.size() * sizeof(RuleInstr));
        j->code = static_cast<JudgeCode*>(MdlBuildAlloc(code.size() * sizeof(RuleInstr)));
        std::memcpy(j->code, code.begin(), code.size() * sizeof(RuleInstr));
        JudgeRule** link = &build_->judges;
        while (*link != nullptr) link = &(*link)->next;
        *link = j;
    }
    // Links an entry to its feature by symbol only, and no node with that symbol has to exist.
    // Number fields left at 0 name no judge or rule set.
    FeatureRules* AddFeatureRules(uint16_t symbol) {
        auto* r = static_cast<FeatureRules*>(MdlBuildAlloc(sizeof(FeatureRules)));
        r->featureSymbol = symbol;
        FeatureRules** link = &build_->featureRules;
        while (*link != nullptr) link = &(*link)->next;
        *link = r;
        return r;
    }
    ModelBuild* build_ = nullptr;
};

TEST_F(MdlImageBuilt, EmptyModelIsTheHeaderAlone) {
    ASSERT_EQ(MdlImageSize(build_), MDL_IMAGE_HEADER_SIZE);
    std::vector<uint8_t> bytes = Serialize();
    ASSERT_EQ(bytes.size(), MDL_IMAGE_HEADER_SIZE);
    EXPECT_EQ(MdlReadU32(bytes.data(), MDL_HDR_CB_IMAGE), MDL_IMAGE_HEADER_SIZE);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(bytes.data())), u"7.68");
    ImageCopy copy(bytes);
    ASSERT_EQ(MdlRelocateModel(copy.image(), copy.cb), 1);
    EXPECT_EQ(copy.Bytes(), bytes);  // nothing to relocate: node list and Exclusive words stay 0
}

// Exclusive entries that reference no rule list are still written, so the
// image reaches its counted length and the feature keeps its entry.
TEST_F(MdlImageBuilt, ExclusiveEntriesAreWrittenWithoutRuleLists) {
    ModelNode* node = AddNode(5, 0, 7, MDL_TYPE_PICKONE);
    AddChoice(node, 100);
    AddFeatureRules(5);
    // No node has symbol 6, yet its entry is counted and written as well.
    AddFeatureRules(6);
    uint32_t cb = MdlImageSize(build_);
    ASSERT_EQ(cb, MDL_IMAGE_HEADER_SIZE + 2 * MDL_FRULES_SIZE + MDL_NODE_SIZE + MDL_CHOICE_SIZE);
    std::vector<uint8_t> bytes = Serialize();
    ASSERT_EQ(bytes.size(), cb);
    // The Exclusive word and the entries' next words are plain offsets, unlike the tagged words
    // inside the entries. The first entry directly follows the header here because there are no
    // judges or rule lists to write before it.
    EXPECT_EQ(word(bytes, MDL_HDR_EXCLUSIVE), MDL_IMAGE_HEADER_SIZE);
    EXPECT_EQ(word(bytes, MDL_IMAGE_HEADER_SIZE + MDL_FRULES_NEXT), MDL_IMAGE_HEADER_SIZE + MDL_FRULES_SIZE);
    EXPECT_EQ(word(bytes, MDL_IMAGE_HEADER_SIZE + MDL_FRULES_SIZE + MDL_FRULES_NEXT), 0u);
    uint64_t nodeOffset = word(bytes, MDL_HDR_NODE_LIST);
    // The node was matched to its entry by symbol 5, so its rules word names the first of the two
    // entries.
    EXPECT_EQ(word(bytes, nodeOffset + MDL_NODE_RULES), MDL_IMAGE_HEADER_SIZE);
    EXPECT_EQ(word(bytes, MdlImageSlotOffset(7)), nodeOffset);
    ImageCopy copy(bytes);
    ASSERT_EQ(MdlRelocateModel(copy.image(), copy.cb), 1);
    EXPECT_EQ(MdlReadRef(copy.bytes(), MDL_HDR_EXCLUSIVE), copy.bytes() + MDL_IMAGE_HEADER_SIZE);
}

TEST_F(MdlImageBuilt, OddPaperCountPutsTheNextRecordAtTwoModFour) {
    ModelNode* node = AddNode(9, 0, 12, MDL_TYPE_PICKSLOT);
    auto* slot = reinterpret_cast<SlotChoiceRecord*>(AddChoice(node, 300));
    slot->paperCount = 3;
    slot->papers = static_cast<uint16_t*>(MdlBuildAlloc(6));
    slot->papers[0] = 53;
    slot->papers[1] = 54;
    slot->papers[2] = 55;
    std::vector<uint8_t> bytes = Serialize();
    // The three papers take 6 bytes without padding. This is what shifts the choice record and the
    // node behind them off a multiple of 4.
    ASSERT_EQ(bytes.size(), MDL_IMAGE_HEADER_SIZE + 6 + MDL_SLOT_CHOICE_SIZE + MDL_NODE_SIZE);
    uint64_t record = word(bytes, word(bytes, MDL_HDR_NODE_LIST) + MDL_NODE_VALUES);
    EXPECT_EQ(word(bytes, record + MDL_SLOT_CHOICE_PAPERS), MDL_IMAGE_HEADER_SIZE);
    EXPECT_EQ(record, MDL_IMAGE_HEADER_SIZE + 6u);
    EXPECT_EQ(record % 4, 2u);
    ImageCopy copy(bytes);
    ASSERT_EQ(MdlRelocateModel(copy.image(), copy.cb), 1);
    // The dash stands for the choice's null command. Reading the papers back shows that relocation
    // copes with reference words that are not 8-byte aligned.
    EXPECT_NE(walk(copy).find("choice 300 - 53 54 55"), std::string::npos) << walk(copy);
}

TEST_F(MdlImageBuilt, VariantsShareTheBaseValuesAndBaseNodesWinSlots) {
    ModelNode* base = AddNode(20, 0, 30, MDL_TYPE_PICKONE);
    AddChoice(base, 1);
    AddChoice(base, 2);
    ModelNode* variant = AddNode(20, 4, 30, MDL_TYPE_PICKONE);
    // The build itself shares the list by pointer. The writer must notice this and store the
    // choices once, with both nodes naming that copy.
    variant->values = base->values;
    AddNode(21, 0, 31, MDL_TYPE_PICKONE);                          // a base node without choices
    AddNode(22, 99, 32, MDL_TYPE_IDENTITY | MDL_TYPE_PICKONE);     // linked symbol 99 has no node
    AddNode(23, 5, 33, MDL_TYPE_PICKONE);                          // variant alone in its slot
    std::vector<uint8_t> bytes = Serialize();
    ASSERT_FALSE(bytes.empty());
    // List order after the move: variant nodes first, base nodes after.
    std::vector<uint64_t> nodes;
    for (uint64_t n = word(bytes, MDL_HDR_NODE_LIST); n != 0; n = word(bytes, n + MDL_NODE_NEXT)) nodes.push_back(n);
    ASSERT_EQ(nodes.size(), 5u);
    // Variants 20, 22 and 23 come first in their original order, then the base nodes 20 and 21 in
    // theirs. A linked node, such as 22, is moved along with the variants.
    const uint16_t expectedSymbols[] = {20, 22, 23, 20, 21};
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(MdlReadU16(bytes.data(), nodes[i] + MDL_NODE_SYMBOL), expectedSymbols[i]) << i;
    uint64_t baseValues = word(bytes, nodes[3] + MDL_NODE_VALUES);
    EXPECT_NE(baseValues, 0u);
    EXPECT_EQ(word(bytes, nodes[0] + MDL_NODE_VALUES), baseValues);  // one shared copy
    EXPECT_EQ(word(bytes, nodes[1] + MDL_NODE_VALUES), 0u);          // no base node to share with
    EXPECT_EQ(word(bytes, MdlImageSlotOffset(30)), nodes[3]);        // the base node, not its variant
    EXPECT_EQ(word(bytes, MdlImageSlotOffset(33)), nodes[2]);        // a variant fills an empty slot
    EXPECT_LT(nodes[3], nodes[0]);                                   // written from the last to the first
    ImageCopy copy(bytes);
    ASSERT_EQ(MdlRelocateModel(copy.image(), copy.cb), 1);
    EXPECT_EQ(MdlReadRef(copy.bytes(), nodes[0] + MDL_NODE_VALUES), MdlReadRef(copy.bytes(), nodes[3] + MDL_NODE_VALUES));
}

TEST_F(MdlImageBuilt, SharedJudgeIsStoredOnceAndRelocatedOnce) {
    AddJudge(1, {{RULE_INSTR_ITEM, 7}, {RULE_INSTR_OPERATOR, RULE_OP_END}});
    auto* set = static_cast<RuleSet*>(MdlBuildAlloc(sizeof(RuleSet)));
    set->number = 1;
    for (uint16_t v : {10, 11, 12}) {
        auto* rule = static_cast<ChoiceRule*>(MdlBuildAlloc(sizeof(ChoiceRule)));
        rule->choiceValue = v;
        rule->excludeJudge = 1;
        // Only the middle rule has a grey judge as well, so the judge is named five times in all:
        // three excludes, one grey, and the exclude of the feature entry.
        rule->greyJudge = v == 11 ? 1 : 0;
        ChoiceRule** link = &set->choices;
        while (*link != nullptr) link = &(*link)->next;
        *link = rule;
        ++set->entryCount;
    }
    build_->itemSets = set;
    FeatureRules* entry = AddFeatureRules(5);
    entry->itemSet = 1;
    entry->excludeJudge = 1;
    entry->greyJudge = 77;  // names no judge: resolves to 0
    std::vector<uint8_t> bytes = Serialize();
    const uint32_t judge = MDL_IMAGE_HEADER_SIZE;
    // The judge holds two instructions of 4 bytes each, so the rules begin 8 bytes after it.
    const uint32_t rules = judge + 8;
    ASSERT_EQ(bytes.size(), rules + 3 * MDL_CRULE_SIZE + MDL_FRULES_SIZE);
    const uint32_t entryOffset = rules + 3 * MDL_CRULE_SIZE;
    EXPECT_EQ(word(bytes, entryOffset + MDL_FRULES_ITEMS), MdlTagOffset(rules));
    EXPECT_EQ(word(bytes, entryOffset + MDL_FRULES_GREY), 0u);
    // The five words that name the shared judge. After relocation each must hold the same address,
    // which would fail if the judge were written per use or if a word were adjusted more than
    // once.
    const uint32_t judgeWords[] = {rules + MDL_CRULE_EXCLUDE, rules + MDL_CRULE_SIZE + MDL_CRULE_EXCLUDE,
                                   rules + MDL_CRULE_SIZE + MDL_CRULE_GREY, rules + 2 * MDL_CRULE_SIZE + MDL_CRULE_EXCLUDE,
                                   entryOffset + MDL_FRULES_EXCLUDE};
    for (uint32_t w : judgeWords) EXPECT_EQ(word(bytes, w), MdlTagOffset(judge)) << w;
    EXPECT_EQ(word(bytes, rules + MDL_CRULE_NEXT), MdlTagOffset(rules + MDL_CRULE_SIZE));
    EXPECT_EQ(word(bytes, rules + 2 * MDL_CRULE_SIZE + MDL_CRULE_NEXT), 0u);

    ImageCopy copy(bytes);
    ASSERT_EQ(MdlRelocateModel(copy.image(), copy.cb), 1);
    for (uint32_t w : judgeWords) EXPECT_EQ(MdlReadRef(copy.bytes(), w), copy.bytes() + judge) << w;
    EXPECT_EQ(MdlReadRef(copy.bytes(), rules + MDL_CRULE_GREY), nullptr);
    // A relocated image is refused as a serialised one: nothing moves twice.
    std::vector<uint8_t> relocated = copy.Bytes();
    // Relocated words hold addresses, which no longer pass as offsets or tagged words, so the
    // second call fails validation and changes nothing.
    EXPECT_EQ(MdlRelocateModel(copy.image(), copy.cb), 0);
    EXPECT_EQ(copy.Bytes(), relocated);
}

TEST_F(MdlImageBuilt, EmptyFontListKeepsAWordThatIsNeverRelocated) {
    // The array exists but the count is 0, which differs from a null array: the header word is
    // filled in although no entry is written.
    build_->header->deviceFonts = static_cast<FontListItem**>(MdlBuildAlloc(sizeof(FontListItem*)));
    build_->header->deviceFontCount = 0;
    std::vector<uint8_t> bytes = Serialize();
    ASSERT_EQ(bytes.size(), MDL_IMAGE_HEADER_SIZE);
    EXPECT_EQ(word(bytes, MDL_HDR_DEVICE_FONTS), MDL_IMAGE_HEADER_SIZE);  // the position at that point
    ImageCopy copy(bytes);
    // Relocation accepts the word and leaves it alone, as the count says there is nothing behind
    // it. Readers must check the count before following it.
    ASSERT_EQ(MdlRelocateModel(copy.image(), copy.cb), 1);
    EXPECT_EQ(MdlReadU64(copy.bytes(), MDL_HDR_DEVICE_FONTS), MDL_IMAGE_HEADER_SIZE);
}

// A block of the wrong size fails the image instead of overflowing it.
TEST_F(MdlImageBuilt, SizeDisagreementFailsInsideTheBlock) {
    MdlFreeModelBuild(build_);
    build_ = nullptr;
    for (int delta : {-8, -1, 1, 8}) {
        SCOPED_TRACE(delta);
        ModelBuild* b = MdlNewModelBuild();
        ASSERT_NE(b, nullptr);
        // The helper AddNode works on build_, so each fresh build is put there while it is filled
        // and taken out again before serialising.
        build_ = b;
        ModelNode* node = AddNode(5, 0, 7, MDL_TYPE_BOOLEAN);
        auto* texts = static_cast<BooleanTexts*>(MdlBuildAlloc(sizeof(BooleanTexts)));
        texts->trueText = MdlBuildDupText("on");
        node->values = texts;
        build_ = nullptr;
        // A negative delta wraps in unsigned arithmetic, so adding the converted -8 gives the size
        // minus 8. Sizes too small and too large must both fail, since the image has to fill the
        // block exactly.
        uint32_t cb = MdlImageSize(b) + static_cast<uint32_t>(delta);
        std::vector<uint8_t> block(cb);  // exact size: the sanitizer sees any write past it
        // The test does not free the build after this call, so it counts on MdlSerializeModel
        // taking it over even on failure.
        EXPECT_EQ(MdlSerializeModel(reinterpret_cast<ModelImage*>(block.data()), cb, b), 0);
    }
    EXPECT_EQ(MdlSerializeModel(nullptr, MDL_IMAGE_HEADER_SIZE, nullptr), 0);
}

// Memory failures at every allocation give no image and leak nothing.
TEST_F(MdlImageBuilt, AllocationFailuresGiveNoImage) {
    MdlFreeModelBuild(build_);
    build_ = nullptr;
    // Each round fails a later allocation, until the chosen one lies beyond the last that
    // serialising makes and an image comes out.
    for (DWORD nth = 1; nth < 200; ++nth) {
        SCOPED_TRACE(nth);
        build_ = MdlNewModelBuild();
        ModelNode* node = AddNode(9, 0, 12, MDL_TYPE_PICKPAGE);
        for (uint16_t v : {1, 2, 3}) {
            auto* page = reinterpret_cast<PageChoiceRecord*>(AddChoice(node, v));
            page->areas = static_cast<PageArea*>(MdlBuildAlloc(sizeof(PageArea)));
        }
        AddFeatureRules(9);
        ModelBuild* b = build_;
        build_ = nullptr;
        // The fault is armed only once the model is complete, so nth counts allocations of
        // MdlBuildModelImage and the helpers above never see a failure.
        PlatInjectFault(PLAT_FAULT_ALLOC, nth, ERROR_NOT_ENOUGH_MEMORY, FALSE);
        uint32_t cb = 0;
        ModelImage* image = MdlBuildModelImage(b, &cb);
        // Faults are cleared before anything else allocates, in particular the build of the next
        // round.
        PlatClearFaults();
        if (image == nullptr) {
            EXPECT_EQ(cb, 0u);
            continue;
        }
        EXPECT_EQ(MdlValidateModelImage(image, cb), 1);
        MdlFreeMemory(image);
        return;  // the fault fell past the last allocation
    }
    FAIL() << "an image never came out";
}

// ---------------------------------------------------------------- the sample model

class MdlImageSample : public PlatTest {
protected:
    void SetUp() override {
        PlatTest::SetUp();
        std::string error;
        ASSERT_TRUE(SampleInstallDriver(nullptr, &error)) << error;
    }
    // Compiles the description file anew on each call, so two results come from independent
    // builds.
    static std::vector<uint8_t> SerializeSample() { return serialize(MdlCompileDescriptionFile(kSampleDataFile)); }
};

TEST_F(MdlImageSample, SerialisesToItsCountedLengthTheSameEveryTime) {
    ModelBuild* build = MdlCompileDescriptionFile(kSampleDataFile);
    ASSERT_NE(build, nullptr);
    // The counts must be taken now, because serialising frees the build. The four parts are the
    // header, the rule lists, the nodes and the data that the header's own fields refer to.
    size_t counted = MDL_IMAGE_HEADER_SIZE + MdlSizeRuleLists(build) + MdlSizeNodes(build) + MdlSizeHeaderTail(build);
    EXPECT_GT(MdlSizeRuleLists(build), 0u);
    EXPECT_GT(MdlSizeHeaderTail(build), 0u);
    std::vector<uint8_t> first = serialize(build);
    ASSERT_EQ(first.size(), counted);
    EXPECT_EQ(MdlReadU32(first.data(), MDL_HDR_CB_IMAGE), counted);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(first.data())), u"7.68");
    // A second compilation must give the same bytes, which would fail if addresses or
    // uninitialised memory found their way into the image.
    EXPECT_EQ(SerializeSample(), first);

    ImageCopy copy(first);
    // Validation alone leaves the image in its serialised form, so the same copy can still be
    // relocated afterwards.
    EXPECT_EQ(MdlValidateModelImage(copy.image(), copy.cb), 1);
    ASSERT_EQ(MdlRelocateModel(copy.image(), copy.cb), 1);
    const uint8_t* orientation = MdlReadRef(copy.bytes(), MdlImageSlotOffset(7));
    ASSERT_NE(orientation, nullptr);
    EXPECT_EQ(MdlReadU16(orientation, MDL_NODE_FEATURE_ID), 7);
    const uint8_t* choice = MdlReadRef(orientation, MDL_NODE_VALUES);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(MdlReadU16(choice, MDL_CHOICE_VALUE), 2026);
    EXPECT_STREQ(reinterpret_cast<const char*>(MdlReadRef(choice, MDL_CHOICE_COMMAND)), "PORTRAIT");
    std::string text = walk(copy);
    EXPECT_NE(text.find("uires qx622d64.dll excdep qumaexc.dll"), std::string::npos);
    EXPECT_NE(text.find("font 1 \"Courier\""), std::string::npos);
    EXPECT_NE(text.find("block "), std::string::npos);
}

TEST_F(MdlImageSample, CopiesAtTwoAddressesRelocateToTheSameModel) {
    std::vector<uint8_t> bytes = SerializeSample();
    ASSERT_FALSE(bytes.empty());
    ImageCopy a(bytes);
    ImageCopy b(bytes);
    ASSERT_EQ(MdlRelocateModel(a.image(), a.cb), 1);
    ASSERT_EQ(MdlRelocateModel(b.image(), b.cb), 1);
    EXPECT_EQ(walk(a), walk(b));
    // Every changed byte lies in a reference word that holds the same offset
    // at either address: the offset the serialised word named.
    const uint64_t baseA = reinterpret_cast<uintptr_t>(a.bytes());
    const uint64_t baseB = reinterpret_cast<uintptr_t>(b.bytes());
    std::vector<bool> covered(bytes.size());
    size_t changed = 0;
    // The step is 2 because reference words may start at any even offset.
    for (size_t pos = 0; pos + 8 <= bytes.size(); pos += 2) {
        uint64_t s = word(bytes, pos);
        // Subtracting the copy's own base turns a relocated reference back into an offset.
        // Ordinary data gives some other number, usually huge through unsigned wrap-around, and is
        // filtered out by the next line.
        uint64_t offset = MdlReadU64(a.bytes(), pos) - baseA;
        // A position counts only if both copies yield the same offset, the offset lies inside the
        // image, and the word was in fact changed by relocation.
        if (MdlReadU64(b.bytes(), pos) - baseB != offset || offset >= bytes.size() || s == MdlReadU64(a.bytes(), pos)) continue;
        // The serialised word must have named that same offset, either plainly or tagged: 15952
        // may have been stored as 15952 or as 255233.
        if (s != offset && !(MdlIsTaggedWord(s) && MdlTaggedWordOffset(s) == offset)) continue;
        ++changed;
        for (size_t k = 0; k < 8; ++k) covered[pos + k] = true;
        // Together with the loop's own step of 2 this moves past the whole 8-byte word.
        pos += 6;
    }
    for (size_t d = 0; d < bytes.size(); ++d) {
        // A changed byte outside all recognised reference words means relocation wrote to
        // something it should not have touched.
        ASSERT_TRUE(a.bytes()[d] == bytes[d] || covered[d]) << d;
    }
    EXPECT_GT(changed, 100u);
}

// Damaged images are refused and left exactly as they were.
TEST_F(MdlImageSample, RefusesDamagedImagesUntouched) {
    std::vector<uint8_t> good = SerializeSample();
    ASSERT_FALSE(good.empty());
    const uint32_t cb = static_cast<uint32_t>(good.size());
    const uint64_t head = word(good, MDL_HDR_NODE_LIST);
    const uint64_t entry = word(good, MDL_HDR_EXCLUSIVE);
    // The cases below need a node, at least two Exclusive entries and a device font. Without them
    // a damaged word could describe a valid image or fail for another reason.
    ASSERT_NE(head, 0u);
    ASSERT_NE(entry, 0u);
    ASSERT_NE(word(good, entry + MDL_FRULES_NEXT), 0u);
    ASSERT_NE(MdlReadI32(good.data(), MDL_HDR_DEVICE_FONT_COUNT), 0);
    // The first tagged list word of the first entries and its first judge.
    uint64_t items = 0;
    for (uint64_t e = entry; e != 0 && items == 0; e = word(good, e + MDL_FRULES_NEXT)) items = word(good, e + MDL_FRULES_ITEMS);
    ASSERT_NE(items, 0u);
    uint32_t firstRule = MdlTaggedWordOffset(items);
    uint64_t judgeWord = 0;
    // Follows the rule list until some record names a judge in one of its three judge fields. The
    // words are tagged, so each is decoded before it is used as an offset.
    for (uint32_t r = firstRule; r != 0 && judgeWord == 0;) {
        for (uint32_t f : {MDL_CRULE_EXCLUDE, MDL_CRULE_GREY, MDL_CRULE_THIRD})
            if (judgeWord == 0) judgeWord = word(good, r + f);
        uint64_t next = word(good, r + MDL_CRULE_NEXT);
        r = next != 0 ? MdlTaggedWordOffset(next) : 0;
    }
    ASSERT_NE(judgeWord, 0u);
    const uint32_t judge = MdlTaggedWordOffset(judgeWord);
    // A rule list of two records or more: the second's next word may point
    // back to the first.
    uint32_t listHead = 0;
    uint32_t listSecond = 0;
    for (uint64_t e = entry; e != 0 && listSecond == 0; e = word(good, e + MDL_FRULES_NEXT)) {
        const uint64_t w = word(good, e + MDL_FRULES_ITEMS);
        // A list of one record cannot loop back from its second, so such entries are passed over.
        if (w == 0 || word(good, MdlTaggedWordOffset(w) + MDL_CRULE_NEXT) == 0) continue;
        listHead = MdlTaggedWordOffset(w);
        listSecond = MdlTaggedWordOffset(word(good, listHead + MDL_CRULE_NEXT));
    }
    ASSERT_NE(listSecond, 0u);
    uint32_t judgeEnd = judge;
    // Advances one 4-byte instruction at a time, with the kind in the first two bytes and the
    // operand in the next two, and stops on the END instruction itself.
    while (!(MdlReadU16(good.data(), judgeEnd) == RULE_INSTR_OPERATOR && MdlReadU16(good.data(), judgeEnd + 2) == RULE_OP_END))
        judgeEnd += 4;
    // A slot word naming a node of another feature.
    uint32_t slot7 = MdlImageSlotOffset(7);
    uint32_t slot8 = MdlImageSlotOffset(8);
    ASSERT_NE(word(good, slot7), 0u);
    ASSERT_NE(word(good, slot8), 0u);

    // Each case overwrites one place in an otherwise good image. The two font counts share one
    // 8-byte word, so the negative count case puts the cartridge count back into the upper half,
    // leaving the device count as the only change.
    const struct {
        const char* name;
        uint32_t at;
        uint64_t value;
    } cases[] = {
        {"length word", MDL_HDR_CB_IMAGE, cb + 8ull},
        {"node list odd", MDL_HDR_NODE_LIST, head + 1},
        {"node list into the header", MDL_HDR_NODE_LIST, MDL_HDR_SLOTS},
        {"node list past the end", MDL_HDR_NODE_LIST, cb - 16ull},
        {"node list far away", MDL_HDR_NODE_LIST, 1ull << 40},
        {"node cycle", static_cast<uint32_t>(head + MDL_NODE_NEXT), head},
        {"rule record naming itself next", firstRule + MDL_CRULE_NEXT, MdlTagOffset(firstRule)},
        {"rule list looping to its head", listSecond + MDL_CRULE_NEXT, MdlTagOffset(listHead)},
        {"slot of another feature", slot7, word(good, slot8)},
        {"plain word where tagged", static_cast<uint32_t>(entry + MDL_FRULES_ITEMS), firstRule},
        {"tagged word with high bits", static_cast<uint32_t>(entry + MDL_FRULES_ITEMS), items | (1ull << 32)},
        {"tagged word naming offset 0", static_cast<uint32_t>(entry + MDL_FRULES_ITEMS), 1},
        {"tagged word into the header", static_cast<uint32_t>(entry + MDL_FRULES_ITEMS), MdlTagOffset(MDL_HDR_SLOTS)},
        {"tagged word with other low bits", static_cast<uint32_t>(entry + MDL_FRULES_ITEMS), items | 2},
        {"judge never ends", judgeEnd, 0x0000000700000002ull},  // {2,7} {0,0}
        {"judge underflows", judge, uint64_t{RULE_INSTR_OPERATOR} | uint64_t{RULE_OP_EQ} << 16},
        {"exclusive entries not contiguous", static_cast<uint32_t>(entry + MDL_FRULES_NEXT),
         entry + MDL_FRULES_SIZE + 8},
        {"rules word off an entry", static_cast<uint32_t>(head + MDL_NODE_RULES), entry + 8},
        {"negative font count", MDL_HDR_DEVICE_FONT_COUNT,
         0xFFFFFFFFull | uint64_t{MdlReadU32(good.data(), MDL_HDR_CARTRIDGE_FONT_COUNT)} << 32},
        {"font count past its array", MDL_HDR_DEVICE_FONT_COUNT, word(good, MDL_HDR_DEVICE_FONT_COUNT) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        // A judge instruction is only 4 bytes long, so the two judge cases write just the lower
        // half of the value. Writing all 8 would also replace the bytes behind that instruction.
        size_t width = c.at == judgeEnd || c.at == judge ? 4 : 8;
        std::memcpy(bad.data() + c.at, &c.value, width);
        ImageCopy copy(bad);
        EXPECT_EQ(MdlValidateModelImage(copy.image(), copy.cb), 0);
        EXPECT_EQ(MdlRelocateModel(copy.image(), copy.cb), 0);
        // Relocation has to finish all its checks before its first write; a late refusal would
        // leave the image half converted.
        EXPECT_EQ(copy.Bytes(), bad);
    }
    // A file version without its terminator.
    std::vector<uint8_t> unterminated = good;
    // Fills 16 units with a letter so that no zero ends the version.
    for (uint32_t i = 0; i < 16; ++i) MdlWriteU16(unterminated.data(), MDL_HDR_FILE_VERSION + 2 * i, u'A');
    ImageCopy version(unterminated);
    EXPECT_EQ(MdlRelocateModel(version.image(), cb), 0);
    EXPECT_EQ(version.Bytes(), unterminated);
    // Wrong lengths and a misaligned block.
    ImageCopy copy(good);
    // The length passed in must agree with the length stored in the image, and a block shorter
    // than the header is refused too.
    EXPECT_EQ(MdlRelocateModel(copy.image(), cb - 2), 0);
    EXPECT_EQ(MdlRelocateModel(copy.image(), MDL_IMAGE_HEADER_SIZE - 8), 0);
    // The same copy is still accepted after two refusals, which shows that they left no trace.
    EXPECT_EQ(MdlRelocateModel(copy.image(), cb), 1);
    std::vector<uint8_t> shifted(cb + 8);
    // The bytes are the good image again, but they start 2 bytes off an aligned address, so only
    // the address gives a reason to refuse.
    std::memcpy(shifted.data() + 2, good.data(), cb);
    EXPECT_EQ(MdlRelocateModel(reinterpret_cast<ModelImage*>(shifted.data() + 2), cb), 0);
}

// A tagged word moved to an odd offset names no record, even when the record
// one byte before it was validated already (a list reached twice): refused.
TEST_F(MdlImageSample, RefusesTaggedWordsNamingOddOffsets) {
    std::vector<uint8_t> good = SerializeSample();
    ASSERT_FALSE(good.empty());
    const uint32_t cb = static_cast<uint32_t>(good.size());
    ImageCopy relocated(good);
    ASSERT_EQ(MdlRelocateModel(relocated.image(), cb), 1);
    const uintptr_t address = reinterpret_cast<uintptr_t>(relocated.bytes());
    uint32_t tagged = 0;
    for (uint32_t pos = MDL_IMAGE_HEADER_SIZE; pos + 8 <= cb; pos += 2) {
        uint64_t w = word(good, pos);
        // A number in the data can look like a tagged word by chance. Only those that relocation
        // turned into the matching address are taken as references.
        if (!MdlIsTaggedWord(w) || (w >> 32) != 0 || MdlReadU64(relocated.bytes(), pos) != address + MdlTaggedWordOffset(w))
            continue;
        ++tagged;
        std::vector<uint8_t> bad = good;
        // Raising the offset by one keeps the tag bits intact: offset 100 goes from 1601 to 1617.
        // The refusal must therefore come from the check on the offset, not on the tag.
        MdlWriteU64(bad.data(), pos, MdlTagOffset(MdlTaggedWordOffset(w) + 1));
        ImageCopy copy(bad);
        ASSERT_EQ(MdlRelocateModel(copy.image(), cb), 0) << "word at " << pos;
        ASSERT_EQ(copy.Bytes(), bad) << "word at " << pos;
    }
    EXPECT_GT(tagged, 100u);
}

// Thousands of one-byte mutations: each image is either refused or relocated
// and then read whole without leaving the block.
TEST_F(MdlImageSample, MutatedImagesAreRelocatedOrRefused) {
    std::vector<uint8_t> good = SerializeSample();
    ASSERT_FALSE(good.empty());
    const uint32_t cb = static_cast<uint32_t>(good.size());
    // The reference words: where a relocated copy differs.
    ImageCopy relocated(good);
    ASSERT_EQ(MdlRelocateModel(relocated.image(), cb), 1);
    std::vector<uint32_t> refs;
    // Every 8-byte window that differs is kept, so positions that merely overlap a changed word
    // are listed along with the word's own start.
    for (uint32_t pos = 0; pos + 8 <= cb; pos += 2)
        if (MdlReadU64(relocated.bytes(), pos) != word(good, pos)) refs.push_back(pos);
    ASSERT_FALSE(refs.empty());

    // The seed is constant, so the generator yields the same sequence on each run. The low 8 bits
    // are dropped because they repeat with short periods in this kind of generator.
    uint32_t seed = 12345;
    auto next_random = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 4000; ++i) {
        std::vector<uint8_t> bad = good;
        uint32_t r = next_random();
        if (i % 2 == 0) {
            // Move a reference word by a small even or odd step.
            uint32_t pos = refs[r % refs.size()];
            // The steps act differently on the two word forms. On a plain word they move the
            // offset directly. On a tagged word only multiples of 16 keep the tag, and they move
            // the offset by a sixteenth: 1601 + 128 = 1729 names offset 108 instead of 100. Other
            // steps spoil the tag.
            static const int64_t steps[] = {-72, -48, -40, -24, -16, -8, -4, -2, -1, 1, 2, 4, 8, 16, 24, 40, 48, 72, 16 * 8};
            uint64_t w = word(bad, pos) + static_cast<uint64_t>(steps[next_random() % std::size(steps)]);
            MdlWriteU64(bad.data(), pos, w);
        } else {
            uint32_t pos = r % cb;
            // Flips one bit or, when i is a multiple of 3, the other seven bits of the byte. The
            // mask is never 0, so the byte always changes.
            bad[pos] = static_cast<uint8_t>(bad[pos] ^ (1u << (next_random() % 8)) ^ (i % 3 == 0 ? 0xFF : 0));
        }
        ImageCopy copy(bad);
        // An accepted mutation need not describe the same model, only one that can be read whole.
        // The walk's text is discarded because the reads themselves are the test.
        if (MdlRelocateModel(copy.image(), cb) == 1) {
            ++accepted;
            (void)walk(copy);
        } else {
            ++refused;
            ASSERT_EQ(copy.Bytes(), bad) << i;
        }
    }
    // Both outcomes must occur often enough, or the test would prove little: refusing everything
    // would never exercise the walker, and accepting everything would never check that refused
    // images stay unchanged.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
}

}  // namespace
