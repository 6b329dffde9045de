// The English report of `zelmor diff` made from the comparison's plain values: one line per
// part that differs (none for a part that is the same) and one JSON value per part.
#include <gtest/gtest.h>

#include <string>

#include "cli/diff_report.h"

namespace zelmor::cli {
namespace {

// The fields in order are name, A index, B index, status, changed fields, bytes changed, first
// change and the unpacked flag. When the flag is true the JSON has no "unpacked" key.
TEST(DiffReport, ModuleLinesAndJson) {
    const ModuleDiff added{"userdb2", std::nullopt, 5, ModuleDiffStatus::Added, {}, 0, std::nullopt, true};
    EXPECT_EQ(ModuleDiffLine(added), "userdb2: added (B 5)");
    EXPECT_EQ(ModuleDiffJson(added),
              Json::parse("{\"name\": \"userdb2\", \"a\": null, \"b\": 5, \"status\": \"added\", \"fields\": [], "
                          "\"dataBytesChanged\": 0, \"firstChange\": null}"));
    const ModuleDiff stored{"resource", 4, 4, ModuleDiffStatus::Changed, {"length"}, 3, 33, false};
    // When the flag is false, "(stored bytes: does not unpack)" is added to the line. firstChange
    // 33 prints as 0x00000021.
    EXPECT_EQ(ModuleDiffLine(stored),
              "resource: changed (A 4, B 4), 3 data bytes differ from 0x00000021 (stored bytes: does not unpack), "
              "fields length");
    EXPECT_EQ(ModuleDiffJson(stored).value("unpacked", true), false);
    // A module with status Same gives an empty line.
    EXPECT_EQ(ModuleDiffLine({"same", 1, 1, ModuleDiffStatus::Same, {}, 0, std::nullopt, true}), "");
}

// A default comparison counts as the same: its text is empty and "same" is the first JSON key.
TEST(DiffReport, EachPartHasALineOnlyWhenItDiffers) {
    ImageComparison c;
    EXPECT_TRUE(c.Same());
    EXPECT_EQ(ComparisonText(c), "");
    EXPECT_EQ(ComparisonJson(c).begin().key(), "same");
    EXPECT_EQ(ComparisonJson(c)["same"], true);

    c.modules.settings = SettingsDiff{0, 1, 5, 5};
    c.font.charactersChanged = 2;
    c.picture = {PictureSummary{64, 48, 1500}, std::nullopt, false};
    // 7 bytes outside the modules differ, the first at 0x100.
    c.modules.outside = {7, 0x100};
    EXPECT_FALSE(c.Same());
    // Lines come in this order: settings, font, picture, then outside. A missing summary prints as
    // "none".
    EXPECT_EQ(ComparisonText(c),
              "settings: mode 0 -> 1, dwell 5 -> 5\n"
              "font: none -> none, 2 characters changed\n"
              "picture: 64x48 1500 bytes -> none, streams differ\n"
              "outside the modules: 7 bytes differ from 0x00000100\n");
    const Json json = ComparisonJson(c);
    EXPECT_EQ(json["same"], false) << json;
    EXPECT_EQ(json["font"]["charactersChanged"], 2) << json;
    // charactersChanged is the font object's last key.
    EXPECT_EQ(json["font"].back(), 2) << json;
    EXPECT_EQ(json["settings"], Json::parse("{\"mode\": [0, 1], \"dwell\": [5, 5]}")) << json;
}

}  // namespace
}  // namespace zelmor::cli
