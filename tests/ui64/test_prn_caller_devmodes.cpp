// Device modes from applications and the spooler, each in a heap block of
// exactly its length so that a byte read or written past it shows under
// AddressSanitizer: cut at every length and with changed header fields,
// through DocumentPropertiesW with an input separate from the output and
// with one buffer as both (as programs do), and as the job device mode of
// DevQueryPrintEx. Whatever comes in, an answer of IDOK comes with this
// driver's whole device mode in the output; a refused input answers -1
// and leaves the output as it was.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "option/opt_private_devmode.h"
#include "plat_test.h"
#include "ui_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A reserved byte of the private part that no item owns: it shows whether
// an incoming private part was taken.
constexpr size_t kMarkAt = DEVMODE_RESERVED_AT + 5;
constexpr uint8_t kMark = 0x5A;
constexpr size_t kSignatureAt = DEVMODE_HEADER_AT;
constexpr size_t kPrivateSizeAt = 353;
constexpr size_t kModelTagAt = 349;
constexpr size_t kModelVersionAt = 357;
constexpr size_t kFieldsEnd = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
constexpr size_t kCopiesEnd = offsetof(DEVMODEW, dmCopies) + sizeof(short);
constexpr short kCopies = 3;

// A heap block of exactly n bytes.
struct Block {
    explicit Block(size_t size) : bytes(new uint8_t[size]), n(size) {}
    Block(const Bytes& from, size_t size, uint8_t fill) : Block(size) {
        std::memset(bytes.get(), fill, n);
        std::memcpy(bytes.get(), from.data(), std::min(n, from.size()));
    }
    DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.get()); }
    Bytes copy() const { return Bytes(bytes.get(), bytes.get() + n); }
    std::unique_ptr<uint8_t[]> bytes;
    size_t n;
};

void put(Bytes& b, size_t at, size_t width, uint32_t v) { std::memcpy(b.data() + at, &v, width); }
uint32_t get(const uint8_t* p, size_t at, size_t width) {
    uint32_t v = 0;
    std::memcpy(&v, p + at, width);
    return v;
}
void put_sizes(Bytes& b, uint16_t size, uint16_t extra) {
    put(b, offsetof(DEVMODEW, dmSize), 2, size);
    put(b, offsetof(DEVMODEW, dmDriverExtra), 2, extra);
}

enum class Fate { Refused, PublicOnly, Taken };

class PrnCallerDevmodes : public UiPrinterTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UiPrinterTest::SetUp());
        Block out(DEVMODE_FULL_SIZE);
        ASSERT_EQ(Properties(out.dm(), nullptr, DM_OUT_BUFFER), IDOK);
        driver_ = out.copy();
        ASSERT_NO_FATAL_FAILURE(ExpectWhole(driver_.data()));
        // The caller's device mode: other copies, and a marked private part.
        incoming_ = driver_;
        put(incoming_, offsetof(DEVMODEW, dmCopies), 2, kCopies);
        put(incoming_, offsetof(DEVMODEW, dmFields), 4, get(incoming_.data(), offsetof(DEVMODEW, dmFields), 4) | DM_COPIES);
        incoming_[kMarkAt] = kMark;
    }
    LONG Properties(DEVMODEW* out, DEVMODEW* in, DWORD mode) {
        return DocumentPropertiesW(nullptr, printer_, const_cast<LPWSTR>(u"P1"), out, in, mode);
    }
    // This driver's whole device mode: its header words, its private header
    // and a valid private part.
    void ExpectWhole(const uint8_t* p) {
        EXPECT_EQ(get(p, offsetof(DEVMODEW, dmSpecVersion), 2), 0x401u);
        EXPECT_EQ(get(p, offsetof(DEVMODEW, dmSize), 2), PUBLIC_DEVMODE_SIZE);
        EXPECT_EQ(get(p, offsetof(DEVMODEW, dmDriverExtra), 2), PRIVATE_DEVMODE_SIZE);
        if (!driver_.empty()) {
            EXPECT_EQ(get(p, offsetof(DEVMODEW, dmDriverVersion), 2),
                      get(driver_.data(), offsetof(DEVMODEW, dmDriverVersion), 2));
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + kSignatureAt, 4), "QUMA");
        EXPECT_EQ(get(p, kPrivateSizeAt, 4), PRIVATE_DEVMODE_SIZE);
        EXPECT_TRUE(OptIsPrivateDevmodeValid(reinterpret_cast<const DEVMODEW*>(p), DEVMODE_FULL_SIZE, nullptr));
    }
    // What came of `in` (whose public part is `size` bytes) in a successful
    // call: the copies when its public part holds them, its private part
    // when taken.
    void ExpectMerged(const uint8_t* out, size_t size, Fate fate) {
        ExpectWhole(out);
        // (A public part that ends inside dmCopies gives its first byte.)
        if (size != kCopiesEnd - 1) {
            EXPECT_EQ(static_cast<short>(get(out, offsetof(DEVMODEW, dmCopies), 2)), size >= kCopiesEnd ? kCopies : 1);
        }
        EXPECT_EQ(out[kMarkAt], fate == Fate::Taken ? kMark : 0);
    }
    // `in` through DocumentPropertiesW twice: in a block of exactly `cb`
    // bytes with a separate output, and in one output-sized block as input
    // and output.
    void Run(const Bytes& in, size_t cb, size_t size, Fate fate) {
        {
            SCOPED_TRACE("separate buffers");
            Block input(in, cb, 0xEE);
            Block out(DEVMODE_FULL_SIZE);
            std::memset(out.bytes.get(), 0xCD, out.n);
            SetLastError(0);
            const LONG rc = Properties(out.dm(), input.dm(), DM_IN_BUFFER | DM_OUT_BUFFER);
            if (fate == Fate::Refused) {
                EXPECT_LT(rc, 0);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
                EXPECT_EQ(out.copy(), Bytes(DEVMODE_FULL_SIZE, 0xCD));
            } else {
                EXPECT_EQ(rc, IDOK);
                ExpectMerged(out.bytes.get(), size, fate);
            }
            EXPECT_EQ(input.copy(), Block(in, cb, 0xEE).copy());
        }
        {
            SCOPED_TRACE("one buffer");
            Block shared(in, DEVMODE_FULL_SIZE, 0xEE);
            const Bytes before = shared.copy();
            SetLastError(0);
            const LONG rc = Properties(shared.dm(), shared.dm(), DM_IN_BUFFER | DM_OUT_BUFFER);
            if (fate == Fate::Refused || size > DEVMODE_FULL_SIZE) {
                EXPECT_LT(rc, 0);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
                EXPECT_EQ(shared.copy(), before);
            } else {
                EXPECT_EQ(rc, IDOK);
                // A private part the buffer does not hold whole is left out.
                const bool whole = size + get(in.data(), offsetof(DEVMODEW, dmDriverExtra), 2) <= DEVMODE_FULL_SIZE;
                ExpectMerged(shared.bytes.get(), size, whole ? fate : Fate::PublicOnly);
            }
        }
    }

    Bytes driver_;    // the driver's device mode as DocumentPropertiesW gives it
    Bytes incoming_;  // the caller's: copies 3, the private part marked
};

// The lengths a device mode is cut at: every length of the public part and
// just past it, then in the private part every field end of the private
// header and its neighbours, the item area's and environment bytes'
// boundaries, the last bytes, and every 32nd length between.
std::vector<size_t> cut_lengths() {
    std::vector<size_t> cuts;
    for (size_t n = 0; n <= PUBLIC_DEVMODE_SIZE + 2; ++n) cuts.push_back(n);
    const size_t marks[] = {224, 228, 244, 260, 276, 284, 285, 317, 349, 353, 357, 361, 367, 368,
                            DEVMODE_RESERVED_AT, DEVMODE_ENV_AT, DEVMODE_FULL_SIZE - 1};
    for (size_t m : marks)
        for (size_t n : {m - 1, m, m + 1}) cuts.push_back(n);
    for (size_t n = PUBLIC_DEVMODE_SIZE + 32; n < DEVMODE_FULL_SIZE; n += 32) cuts.push_back(n);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    while (cuts.back() > DEVMODE_FULL_SIZE) cuts.pop_back();
    return cuts;
}

TEST_F(PrnCallerDevmodes, CutShort) {
    // The header names the bytes that are left: the public part up to 220,
    // then the private part. Below 72 bytes the sizes are not all there (a
    // separate input cannot even name them); from 72 the public part is
    // merged, and only the whole device mode gives its private part.
    for (size_t cut : cut_lengths()) {
        SCOPED_TRACE(cut);
        Bytes in = incoming_;
        const auto size = static_cast<uint16_t>(std::min<size_t>(cut, PUBLIC_DEVMODE_SIZE));
        put_sizes(in, size, static_cast<uint16_t>(cut - size));
        in.resize(std::max<size_t>(cut, offsetof(DEVMODEW, dmFields)));
        const Fate fate = cut < offsetof(DEVMODEW, dmFields) ? Fate::Refused
                          : cut == DEVMODE_FULL_SIZE           ? Fate::Taken
                                                                : Fate::PublicOnly;
        if (cut < offsetof(DEVMODEW, dmFields)) {
            // Only one buffer can hold a device mode this short.
            Block shared(in, DEVMODE_FULL_SIZE, 0xEE);
            const Bytes before = shared.copy();
            EXPECT_LT(Properties(shared.dm(), shared.dm(), DM_IN_BUFFER | DM_OUT_BUFFER), 0);
            EXPECT_EQ(shared.copy(), before);
            continue;
        }
        ASSERT_NO_FATAL_FAILURE(Run(in, cut, size, fate));
        if (HasFailure()) break;
    }
}

TEST_F(PrnCallerDevmodes, ChangedHeaderFields) {
    struct Change {
        size_t at;
        size_t width;
        uint32_t value;
    };
    struct Case {
        const char* what;
        Change change;
        Change also;  // width 0: none
        Fate fate;
    };
    const size_t size = offsetof(DEVMODEW, dmSize);
    const size_t extra = offsetof(DEVMODEW, dmDriverExtra);
    const size_t spec = offsetof(DEVMODEW, dmSpecVersion);
    const Case cases[] = {
        {"dmSize 0", {size, 2, 0}, {}, Fate::Refused},
        {"dmSize 71", {size, 2, 71}, {}, Fate::Refused},
        {"dmSize 72", {size, 2, 72}, {}, Fate::PublicOnly},
        {"dmSize 76", {size, 2, 76}, {}, Fate::PublicOnly},
        {"dmSize 188", {size, 2, 188}, {}, Fate::PublicOnly},
        {"dmSize 212", {size, 2, 212}, {}, Fate::PublicOnly},
        {"dmSize 219", {size, 2, 219}, {}, Fate::PublicOnly},
        {"dmSize 221", {size, 2, 221}, {}, Fate::PublicOnly},
        {"dmSize 300", {size, 2, 300}, {}, Fate::PublicOnly},
        {"dmSize 1236", {size, 2, 1236}, {}, Fate::PublicOnly},
        {"dmSize 1237", {size, 2, 1237}, {}, Fate::PublicOnly},
        {"dmSize 65535", {size, 2, 65535}, {}, Fate::PublicOnly},
        {"no version to tell", {size, 2, 100}, {spec, 2, 0}, Fate::Refused},
        {"dmSpecVersion 0 at 220 bytes", {spec, 2, 0}, {}, Fate::Taken},
        {"dmDriverExtra 0", {extra, 2, 0}, {}, Fate::PublicOnly},
        {"dmDriverExtra 1", {extra, 2, 1}, {}, Fate::PublicOnly},
        {"dmDriverExtra 500", {extra, 2, 500}, {}, Fate::PublicOnly},
        {"dmDriverExtra 1015", {extra, 2, 1015}, {}, Fate::PublicOnly},
        {"dmDriverExtra 1017", {extra, 2, 1017}, {}, Fate::PublicOnly},
        {"dmDriverExtra 2000", {extra, 2, 2000}, {}, Fate::PublicOnly},
        {"dmDriverExtra 65535", {extra, 2, 65535}, {}, Fate::PublicOnly},
        {"both sizes 0", {size, 2, 0}, {extra, 2, 0}, Fate::Refused},
        {"another driver version", {offsetof(DEVMODEW, dmDriverVersion), 2, 0x0500}, {}, Fate::PublicOnly},
        {"another signature", {kSignatureAt, 4, 0x58585858}, {}, Fate::PublicOnly},
        {"no signature", {kSignatureAt, 4, 0}, {}, Fate::PublicOnly},
        {"private size 1000", {kPrivateSizeAt, 4, 1000}, {}, Fate::PublicOnly},
        {"private size 4000", {kPrivateSizeAt, 4, 4000}, {}, Fate::PublicOnly},
        {"another model tag", {kModelTagAt, 4, 0x01020304}, {}, Fate::PublicOnly},
        {"an older minor version", {kModelVersionAt, 4, 321}, {}, Fate::Taken},
        {"a newer minor version", {kModelVersionAt, 4, 329}, {}, Fate::Taken},
        {"another major version", {kModelVersionAt, 4, 222}, {}, Fate::PublicOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes in = incoming_;
        put(in, c.change.at, c.change.width, c.change.value);
        if (c.also.width != 0) put(in, c.also.at, c.also.width, c.also.value);
        const size_t cbPublic = get(in.data(), size, 2);
        // A separate input holds what its header names (and its sizes).
        const size_t cb = std::max<size_t>(cbPublic + get(in.data(), extra, 2), offsetof(DEVMODEW, dmFields));
        ASSERT_NO_FATAL_FAILURE(Run(in, cb, cbPublic, c.fate));
    }
}

// No DEVMODEW is larger than 220 bytes: a larger dmSize in a program's own
// buffer (which holds the device mode it had, and nothing more) is not
// followed to a private part. The public fields are read, and nothing past
// them.
TEST_F(PrnCallerDevmodes, APublicSizeAboveTheLargestReadsThePublicFieldsOnly) {
    for (uint16_t size : {uint16_t{221}, uint16_t{1000}, uint16_t{4000}, uint16_t{32767}, uint16_t{65535}}) {
        SCOPED_TRACE(size);
        Bytes in = incoming_;
        put_sizes(in, size, PRIVATE_DEVMODE_SIZE);
        Block input(in, DEVMODE_FULL_SIZE, 0xEE);
        Block out(DEVMODE_FULL_SIZE);
        ASSERT_EQ(Properties(out.dm(), input.dm(), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
        ExpectMerged(out.bytes.get(), PUBLIC_DEVMODE_SIZE, Fate::PublicOnly);
        EXPECT_EQ(input.copy(), Block(in, DEVMODE_FULL_SIZE, 0xEE).copy());
    }
}

TEST_F(PrnCallerDevmodes, AnInputInsideTheOutputIsBoundByIt) {
    // The input starts 16 bytes into the output buffer: its private part
    // would run 16 bytes past the buffer, so its public part alone counts.
    Block shared(DEVMODE_FULL_SIZE);
    std::memset(shared.bytes.get(), 0xEE, shared.n);
    std::memcpy(shared.bytes.get() + 16, incoming_.data(), DEVMODE_FULL_SIZE - 16);
    auto* in = reinterpret_cast<DEVMODEW*>(shared.bytes.get() + 16);
    ASSERT_EQ(Properties(shared.dm(), in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    ExpectMerged(shared.bytes.get(), PUBLIC_DEVMODE_SIZE, Fate::PublicOnly);
}

TEST_F(PrnCallerDevmodes, AnOutputTooSmallForTheDevmodeIsLeftAlone) {
    // The spooler tells the driver the output's size; one below the driver's
    // size is refused before anything is written.
    for (DWORD cbOut : {DWORD{220}, DWORD{1235}}) {
        SCOPED_TRACE(cbOut);
        Block out(cbOut);
        std::memset(out.bytes.get(), 0xCD, out.n);
        DOCUMENTPROPERTYHEADER header{};
        header.cbSize = sizeof header;
        header.hPrinter = printer_;
        header.pszPrinterName = const_cast<LPWSTR>(u"P1");
        header.pdmOut = out.dm();
        header.cbOut = cbOut;
        header.fMode = DM_OUT_BUFFER;
        SetLastError(0);
        EXPECT_EQ(PrnDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(out.copy(), Bytes(cbOut, 0xCD));
    }
}

TEST_F(PrnCallerDevmodes, WithoutAnInputBufferTheInputIsNotRead) {
    // DM_OUT_BUFFER alone: whatever the input pointer holds, the output is
    // the printer's device mode, whole.
    for (WORD size : {WORD{40}, WORD{90}}) {
        SCOPED_TRACE(size);
        Bytes in = incoming_;
        put_sizes(in, size, 0);
        Block input(in, offsetof(DEVMODEW, dmFields), 0);
        Block out(DEVMODE_FULL_SIZE);
        ASSERT_EQ(Properties(out.dm(), input.dm(), DM_OUT_BUFFER), IDOK);
        Block plain(DEVMODE_FULL_SIZE);
        ASSERT_EQ(Properties(plain.dm(), nullptr, DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(out.copy(), plain.copy());
    }
}

TEST_F(PrnCallerDevmodes, AStoredDevmodeWithoutSignatureGoesOutWhole) {
    // The printer's device mode, written by any program that may configure
    // the printer, lost its signature: the private part is still this
    // model's, and what goes out carries the driver's header.
    Bytes stored = driver_;
    put(stored, offsetof(DEVMODEW, dmCopies), 2, 4);
    put(stored, kSignatureAt, 4, 0);
    PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(stored.data())};
    ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    Block out(DEVMODE_FULL_SIZE);
    ASSERT_EQ(Properties(out.dm(), nullptr, DM_OUT_BUFFER), IDOK);
    ExpectWhole(out.bytes.get());
    EXPECT_EQ(out.dm()->dmCopies, 4);
}

// The job device mode of the print query, cut short of the paper fields
// whose bits dmFields still carries: a field dmSize does not cover counts
// as absent, and nothing past dmSize is read or written.
TEST_F(PrnCallerDevmodes, PrintQueryReadsOnlyWhatDmSizeCovers) {
    Bytes job = driver_;
    put(job, offsetof(DEVMODEW, dmFields), 4, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
    put(job, offsetof(DEVMODEW, dmPaperSize), 2, DMPAPER_A4);
    put(job, offsetof(DEVMODEW, dmPaperLength), 2, 0);  // no sizes: the paper size decides
    put(job, offsetof(DEVMODEW, dmPaperWidth), 2, 0);
    const size_t lengthEnd = offsetof(DEVMODEW, dmPaperLength) + sizeof(short);
    const size_t widthEnd = offsetof(DEVMODEW, dmPaperWidth) + sizeof(short);
    const size_t formEnd = offsetof(DEVMODEW, dmFormName) + sizeof(DEVMODEW::dmFormName);
    for (size_t cut = offsetof(DEVMODEW, dmFields); cut <= PUBLIC_DEVMODE_SIZE; ++cut) {
        SCOPED_TRACE(cut);
        for (uint16_t extra : {uint16_t{0}, uint16_t{PRIVATE_DEVMODE_SIZE}}) {
            SCOPED_TRACE(extra);
            Bytes dm = job;
            put_sizes(dm, static_cast<uint16_t>(cut), extra);
            Block block(dm, cut + extra, 0xEE);
            DEVQUERYPRINT_INFO info{};
            info.cbSize = sizeof info;
            info.Level = 1;
            info.hPrinter = printer_;
            info.pDevMode = block.dm();
            ASSERT_TRUE(PrnDevQueryPrintEx(&info));
            // The ninth form, A4, is taken once dmPaperSize is there, and
            // each paper field dmSize covers is set from it.
            Bytes expected = Block(dm, cut + extra, 0xEE).copy();
            if (cut >= offsetof(DEVMODEW, dmPaperSize) + sizeof(short)) {
                if (cut >= lengthEnd) put(expected, offsetof(DEVMODEW, dmPaperLength), 2, 2970);
                if (cut >= widthEnd) put(expected, offsetof(DEVMODEW, dmPaperWidth), 2, 2100);
                if (cut >= formEnd) {
                    std::memset(expected.data() + offsetof(DEVMODEW, dmFormName), 0, sizeof(DEVMODEW::dmFormName));
                    std::memcpy(expected.data() + offsetof(DEVMODEW, dmFormName), u"A4", 4);
                }
            }
            EXPECT_EQ(block.copy(), expected);
            if (HasFailure()) return;
        }
    }
}


// A program's calls in a burst (the interface library keeps its parked
// context between them): each answers from the printer's settings and what
// that call marks, never from what the call before it merged.
TEST_F(PrnCallerDevmodes, ACallInABurstTakesNothingOfTheCallBefore) {
    const size_t paperAt = offsetof(DEVMODEW, dmPaperSize);
    const size_t orientationAt = offsetof(DEVMODEW, dmOrientation);
    const size_t copiesAt = offsetof(DEVMODEW, dmCopies);
    const size_t fieldsAt = offsetof(DEVMODEW, dmFields);
    // The first call: A3 landscape, in a public part alone and in the
    // driver's whole device mode.
    Bytes a3Public = driver_;
    a3Public.resize(PUBLIC_DEVMODE_SIZE);
    put_sizes(a3Public, PUBLIC_DEVMODE_SIZE, 0);
    put(a3Public, fieldsAt, 4, DM_PAPERSIZE | DM_ORIENTATION);
    put(a3Public, paperAt, 2, DMPAPER_A3);
    put(a3Public, orientationAt, 2, DMORIENT_LANDSCAPE);
    Bytes a3Whole = driver_;
    put(a3Whole, paperAt, 2, DMPAPER_A3);
    put(a3Whole, orientationAt, 2, DMORIENT_LANDSCAPE);
    // The second: five copies and nothing else marked.
    Bytes copies = driver_;
    copies.resize(PUBLIC_DEVMODE_SIZE);
    put_sizes(copies, PUBLIC_DEVMODE_SIZE, 0);
    put(copies, fieldsAt, 4, DM_COPIES);
    put(copies, paperAt, 2, DMPAPER_A3);
    put(copies, orientationAt, 2, DMORIENT_LANDSCAPE);
    put(copies, copiesAt, 2, 5);
    ASSERT_EQ(get(driver_.data(), paperAt, 2), static_cast<uint32_t>(DMPAPER_A4));
    ASSERT_EQ(get(driver_.data(), orientationAt, 2), static_cast<uint32_t>(DMORIENT_PORTRAIT));

    const struct {
        const char* what;
        const Bytes* first;
    } cases[] = {{"public part", &a3Public}, {"whole device mode", &a3Whole}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Block first(*c.first, c.first->size(), 0);
        Block firstOut(DEVMODE_FULL_SIZE);
        ASSERT_EQ(Properties(firstOut.dm(), first.dm(), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(get(firstOut.bytes.get(), paperAt, 2), static_cast<uint32_t>(DMPAPER_A3));
        EXPECT_EQ(get(firstOut.bytes.get(), orientationAt, 2), static_cast<uint32_t>(DMORIENT_LANDSCAPE));

        Block second(copies, copies.size(), 0);
        Block out(DEVMODE_FULL_SIZE);
        ASSERT_EQ(Properties(out.dm(), second.dm(), DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(get(out.bytes.get(), copiesAt, 2), 5u);
        // Everything else as DM_OUT_BUFFER alone answers.
        Bytes expected = driver_;
        put(expected, copiesAt, 2, 5);
        EXPECT_EQ(out.copy(), expected);

        Block alone(DEVMODE_FULL_SIZE);
        ASSERT_EQ(Properties(alone.dm(), nullptr, DM_OUT_BUFFER), IDOK);
        EXPECT_EQ(alone.copy(), driver_);
    }
}

}  // namespace
