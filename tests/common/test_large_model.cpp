// The generated large description file (tools/gen_large_model.py: the
// sample's features repeated under unused item symbols, about 1 MB) compiles
// to a valid model: every OpenUI statement gives a node, the copies take
// slots of their own, and the image serialises and relocates.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "large_model.h"
#include "model/mdl_build.h"
#include "model/mdl_image.h"
#include "model/model.h"
#include "plat_fixture.h"

namespace {

class MdlLargeModel : public PlatTest {};

TEST_F(MdlLargeModel, CompilesToAValidModelWithEveryNode) {
    std::ifstream in(QUMA_LARGE_MODEL_FILE, std::ios::binary);
    const std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), kLargeModelBytes);
    ASSERT_GE(text.size(), 1024u * 1024u);

    ModelBuild* build = MdlCompileBytesWith(MdlProductionStatementTable(), text.data(), static_cast<DWORD>(text.size()));
    ASSERT_NE(build, nullptr);
    uint32_t nodes = 0;
    uint32_t slotted = 0;
    uint32_t variants = 0;
    for (const ModelNode* node = build->header->nodeList; node != nullptr; node = node->next) {
        ++nodes;
        int slot = MdlFeatureSlotIndex(node->featureId);
        if (slot >= 0 && build->header->slots[slot] == node) ++slotted;
        if (node->variant != 0 && (node->type & MDL_TYPE_IDENTITY) == 0) ++variants;
    }
    EXPECT_EQ(nodes, kLargeModelNodes);
    EXPECT_GT(slotted, 150u);  // the sample's features and the first copy under each unused symbol
    EXPECT_GT(variants, nodes / 2);

    uint32_t cb = 0;
    ModelImage* image = MdlBuildModelImage(build, &cb);  // frees the build
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(MdlValidateModelImage(image, cb), 1);
    EXPECT_EQ(MdlRelocateModel(image, cb), 1);
    MdlFreeMemory(image);
}

}  // namespace
