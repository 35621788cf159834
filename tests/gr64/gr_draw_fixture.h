// A unit device that the stand-in engine knows: an engine device whose
// driver is this renderer (its DDI table, so brushes are realised through
// DrvRealizeBrush) and a locked device surface of 4,800 x 6,600 at 600 dpi
// whose dhpdev is the unit device. Records are read back from the writer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gr_unit_device.h"
#include "plat_engine_test.h"
#include "plat_fixture.h"
#include "plat_test.h"

class GrDrawTest : public PlatTest {
public:
    // The opcodes of a run of records.
    static std::vector<int> Opcodes(const std::string& records);
    // Where each record of a record sequence starts.
    static std::vector<size_t> RecordOffsets(const std::string& records);

protected:
    void SetUp() override;
    void TearDown() override;

    RenderDevice* dev() { return unit_->device(); }
    RecordWriter* w() { return unit_->writer(); }
    // The records written since the last Take (and clears them).
    std::string Take();
    // Fills the writer's current chunk so that the next reservation needs
    // a new chunk, and makes that chunk fail until Heal; filled_ is the
    // size of the records then.
    void FailNextChunk();
    void Heal();
    size_t filled_ = 0;

    // Builders of engine objects; each is freed at TearDown.
    PATHOBJ* Path(const std::vector<std::vector<POINTL>>& figures, bool closed, ULONG batch = 0);
    CLIPOBJ* Clip(BYTE complexity, const std::vector<RECTL>& rects, ULONG uniq);
    BRUSHOBJ* Solid(ULONG color);
    void Keep(void* object) { objects_.push_back(object); }

    std::unique_ptr<UnitDevice> unit_;
    HDEV hdev_ = nullptr;
    HSURF surface_ = nullptr;
    SURFOBJ* target_ = nullptr;
    std::vector<void*> objects_;
    std::vector<PATHOBJ*> paths_;
};

std::string I32(int32_t v);
std::string Rect(int32_t l, int32_t t, int32_t r, int32_t b);
