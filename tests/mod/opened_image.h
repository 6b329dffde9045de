#pragma once
// The mod suite's images: an image as the document opens it, its bytes as the verified save
// writes them, and a mod made between two images and passed through its archive and back,
// as a user passes it on.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "edit/image_state.h"
#include "image/module_crc.h"
#include "image/module_io.h"
#include "mod/mod_create.h"
#include "mod/mod_file.h"

namespace zelmor::testing {

struct Opened {
    std::vector<std::uint8_t> image;
    ImageState state;
    explicit Opened(std::vector<std::uint8_t> bytes) : image(std::move(bytes)) { RewalkImage(image, state, WalkReason::Open); }
    // The bytes as the verified save writes them: every CRC fixed.
    [[nodiscard]] std::vector<std::uint8_t> Saved() const {
        std::vector<std::uint8_t> bytes = image;
        ModuleTable table;
        WalkModuleChain(bytes, table);
        (void)FixModuleCrcs(table, bytes);
        return bytes;
    }
    [[nodiscard]] std::vector<std::uint8_t> MainCode() const {
        return *ModuleData(state.table, state.table.Holder(TablePosition::MainCode), image);
    }
    [[nodiscard]] int Named(const std::string& name) const { return FindModuleByName(state.table, name, 1); }
    [[nodiscard]] const ModuleEntry& Module(int i) const { return state.table.modules[static_cast<std::size_t>(i)]; }
};

inline Mod MakeMod(const std::vector<std::uint8_t>& base, const std::vector<std::uint8_t>& modded,
                   const ModCreateOptions& text = {"title", "note"}) {
    const Opened a(base), b(modded);
    auto mod = CreateMod(a.image, a.state.table, b.image, b.state.table, text);
    EXPECT_TRUE(mod.has_value()) << (mod ? "" : mod.error().message);
    auto archive = WriteModArchive(*mod);
    EXPECT_TRUE(archive.has_value());
    auto read = ReadModArchive(*archive);
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    return *read;
}

}  // namespace zelmor::testing
