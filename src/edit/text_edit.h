#pragma once
// The main code's texts changed as one checked edit (image_state.h): the changes are
// planned against the texts the image holds (PlanTextChanges), and only when none is
// refused are they written on a copy, which must differ from the image in the texts'
// bytes only and leave the font library found as it was.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "edit/image_state.h"
#include "text/menu_texts.h"
#include "text/text_changes.h"

namespace zelmor {

// The image's texts as the state sees them (ReadMenuTexts with the state's font library).
[[nodiscard]] Result<MainCodeTexts> ReadStateTexts(ByteView image, const ImageState& state);

// Plans `changes` and writes them when none is refused. The plan comes back either way: with
// refusals nothing was written. Fails when the image has no texts to change (no main code,
// a packed one) or when the checked edit refuses the result; `replaced` as ApplyCheckedEdit.
[[nodiscard]] Result<TextChangePlan> SetTextsChecked(std::vector<std::uint8_t>& image, ImageState& state,
                                                     std::span<const TextChange> changes, bool allowMissing,
                                                     ReplacedBytes* replaced = nullptr);

// A text typed for the text at `moduleOffset`, named by its address, as a change.
[[nodiscard]] TextChange TypedTextChange(const MainCodeTexts& texts, std::int64_t moduleOffset, std::string text);

// What a front end shows beside a typed text: its bytes against the room ("9 / 7 字节"; empty
// when it cannot be encoded or there is no text at the offset) and the reasons it would be refused.
struct TypedTextCheck {
    std::string room;
    std::vector<std::string> reasons;
};
[[nodiscard]] TypedTextCheck CheckTypedText(ByteView image, const ImageState& state, const MainCodeTexts& texts,
                                            std::int64_t moduleOffset, std::string_view text);

}  // namespace zelmor
