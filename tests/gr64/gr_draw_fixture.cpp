// The drawing fixture of gr_draw_fixture.h.

#include "gr_draw_fixture.h"

#include <cstring>
#include <memory>

// Builds a drawing target for renderer tests and reads back the records that drawing leaves in the
// writer. SetUp links the unit device and the engine device in both directions, gives the engine
// the driver's function table, and then creates, associates and locks the surface. Tests make
// paths, clips and brushes through the builders, which store them for TearDown, and use Take to
// collect and clear the records. FailNextChunk and Heal bracket a stretch in which the writer
// cannot get a new chunk.
void GrDrawTest::SetUp() {
    PlatTest::SetUp();
    unit_ = std::make_unique<UnitDevice>();
    RenderDevice* d = unit_->device();
    d->resolution = 600;
    d->clipCache = GrCreateClipCache(d);
    hdev_ = PlatEngineCreateDevice();
    d->engineDevice = hdev_;
    PlatEngineSetDevicePdev(hdev_, static_cast<DHPDEV>(d));
    const DRVENABLEDATA ded = {DDI_DRIVER_VERSION_NT5, GR_DDI_COUNT, const_cast<DRVFN*>(GrDdiFunctionTable())};
    PlatEngineSetDeviceDdi(hdev_, &ded);
    surface_ = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(d), SIZEL{4800, 6600}, BMF_24BPP);
    EngAssociateSurface(surface_, hdev_, 0);
    target_ = EngLockSurface(surface_);
}

// Teardown runs against the order of creation: engine objects first, then the surface, unlocked
// before it is deleted, then the engine device, and last the unit device to which it points.
void GrDrawTest::TearDown() {
    for (PATHOBJ* p : paths_) EngDeletePath(p);
    for (void* o : objects_) PlatEngineDeleteObject(o);
    if (target_ != nullptr) EngUnlockSurface(target_);
    if (surface_ != nullptr) EngDeleteSurface(surface_);
    PlatEngineDeleteDevice(hdev_);
    unit_.reset();
    PlatClearFaults();
    PlatTest::TearDown();
}

// The bytes are copied out before the chunks are freed; the reset then readies the writer for the
// next records.
std::string GrDrawTest::Take() {
    std::string out = ChainBytes(w());
    GrFreeRecordChunks(w());
    GrResetRecordWriter(w());
    return out;
}

std::vector<int> GrDrawTest::Opcodes(const std::string& r) {
    std::vector<int> out;
    for (size_t at : RecordOffsets(r)) out.push_back(static_cast<uint8_t>(r[at]));
    return out;
}

std::vector<size_t> GrDrawTest::RecordOffsets(const std::string& r) {
    std::vector<size_t> out;
    size_t at = 0;
    while (at + 4 <= r.size()) {
        const uint8_t op = static_cast<uint8_t>(r[at]);
        out.push_back(at);
        uint32_t len = 0;
        switch (op) {
            case REC_COLOR: len = static_cast<uint8_t>(r[at + 1]); break;
            case REC_PATTERN: {
                uint16_t data = 0;
                std::memcpy(&data, r.data() + at + 4, 2);
                // Six header bytes plus the data, rounded up to a multiple of four: 32 data bytes
                // give 41 / 4 * 4 = 40.
                len = (data + 9u) / 4 * 4;
                break;
            }
            case REC_ROP: case REC_BACKGROUND_MODE: case REC_DASH_PHASE: case REC_LINE_CAP: case REC_CLIP_RESET:
                len = 4;
                break;
            case REC_PEN: case REC_LINE_JOIN: len = 8; break;
            case REC_PAGE_START: len = 16; break;
            case REC_PAGE_END: len = 4; break;
            default: std::memcpy(&len, r.data() + at + 4, 4); break;
        }
        // A zero length would keep the walk on the same record forever. The offset of that record
        // is already in the result.
        if (len == 0) break;
        at += len;
    }
    return out;
}

void GrDrawTest::FailNextChunk() {
    RecordChunk* c = w()->current;
    const auto room = static_cast<uint32_t>(c->limit - c->used);
    // Leaves four bytes free: with room for 100, it reserves 96. A current chunk must exist, as
    // its limit is read above.
    GrReserveRecord(w(), room - 4);
    filled_ = ChainBytes(w()).size();
    // Without a device the writer has no block list for a new chunk.
    w()->device = nullptr;
}

void GrDrawTest::Heal() { w()->device = dev(); }

PATHOBJ* GrDrawTest::Path(const std::vector<std::vector<POINTL>>& figures, bool closed, ULONG batch) {
    PATHOBJ* p = EngCreatePath();
    for (const auto& f : figures) {
        // Path coordinates are 28.4 fixed point, so pixel 10 becomes 160. Each figure needs at
        // least one point, because f[0] is read unconditionally.
        PATHOBJ_bMoveTo(p, POINTFIX{f[0].x * 16, f[0].y * 16});
        std::vector<POINTFIX> pts;
        for (size_t i = 1; i < f.size(); ++i) pts.push_back(POINTFIX{f[i].x * 16, f[i].y * 16});
        PATHOBJ_bPolyLineTo(p, pts.data(), static_cast<ULONG>(pts.size()));
        if (closed) PATHOBJ_bCloseFigure(p);
    }
    if (batch != 0) PlatEngineSetPathBatch(p, batch);
    paths_.push_back(p);
    return p;
}

CLIPOBJ* GrDrawTest::Clip(BYTE complexity, const std::vector<RECTL>& rects, ULONG uniq) {
    CLIPOBJ* c = PlatEngineCreateClip(complexity, rects.data(), static_cast<ULONG>(rects.size()), uniq);
    Keep(c);
    return c;
}

BRUSHOBJ* GrDrawTest::Solid(ULONG color) {
    BRUSHOBJ* b = PlatEngineCreateSolidBrush(color, 0, target_);
    Keep(b);
    return b;
}

// The cast keeps the bit pattern, so -1 becomes four FF bytes.
std::string I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
std::string Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return I32(l) + I32(t) + I32(r) + I32(b); }
