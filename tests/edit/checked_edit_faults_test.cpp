// Faults the checked edits must never have: a refused picture import that still moved
// modules, and a picture edit that indexes an empty module table.
#include <gtest/gtest.h>

#include <vector>

#include "edit/image_document.h"
#include "fixtures/image_builder.h"
#include "fixtures/picture_fixtures.h"
#include "fixtures/picture_image_builder.h"

namespace zelmor {
namespace {

TEST(CheckedEdit, ARefusedPictureImportLeavesTheImageAsItWas) {
    // Zero bytes before module 1 and free room behind the picture: the import would move modules.
    testing::PictureImageSpec spec;
    spec.bootZeros = 600;
    spec.nextFree = 2000;
    const auto opened = testing::BuildPictureImage(spec);
    ImageDocument document;
    document.Open(FirmwareImage{opened, "fw.bin"});
    const auto bmp = testing::MakeBmpFile(80, 60, [](std::int32_t x, std::int32_t y) {
        return testing::Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
    });
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        PictureDimensions size;
    };
    const Case refused[] = {
        {"neither BMP nor JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, {352, 288}},
        {"a BMP cut short", {'B', 'M', 1, 2, 3}, {352, 288}},
        {"a size the encoder refuses", bmp, {353, 288}},
    };
    for (const Case& c : refused) {
        const auto outcome = document.ImportPicture(c.file, c.size, "picture");
        EXPECT_FALSE(outcome) << c.what;
        EXPECT_TRUE(std::equal(opened.begin(), opened.end(), document.Bytes().begin(), document.Bytes().end())) << c.what;
        EXPECT_EQ(document.UndoSteps(), 0) << c.what;
        EXPECT_FALSE(document.HasUnsavedEdits()) << c.what;
    }
}

TEST(CheckedEdit, APictureEditOnAnEmptyTableIsRefusedBeforeItIndexesIt) {
    std::vector<std::uint8_t> image(4096, 0);
    ImageState state;
    RewalkImage(image, state, WalkReason::Open);
    state.table.count = 0;        // a table without modules
    state.table.holders[static_cast<std::size_t>(TablePosition::Picture)] = 0;  // recorded, though no module holds it
    const auto untouched = image;
    const Status done = ApplyCheckedEdit(image, state, {EditKind::PictureImport, -1, {}},
                                         [](MutableByteView, ModuleTable&) { return Status{}; });
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().code, ErrorCode::NotFound);
    EXPECT_EQ(image, untouched);
}

}  // namespace
}  // namespace zelmor
