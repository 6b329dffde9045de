#pragma once
// Checks the editor makes before it accepts an edit or keeps a saved file: what counts as
// damage, which bytes an edit may change, and what a written image must hold.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/error.h"
#include "image/lzma_packing.h"
#include "image/module_table.h"

namespace zelmor {

// A packed module's stream that does not unpack to the size its header states, as a
// message naming the module, the bytes it gave and the decoder's code; empty for a plain
// module or a whole stream. The second form takes what an unpacking already gave.
[[nodiscard]] std::string PackedStreamProblem(ByteView image, const ModuleTable& table, int i);
[[nodiscard]] std::string PackedStreamProblem(const ModuleTable& table, int i, const Result<UnpackedData>& unpacked);

// Everything that makes the image damaged, one message per problem naming the module:
// the chain (ChainDamageText) and, with `checkStreams`, every packed stream. A wrong CRC
// is no damage: the save repairs it.
[[nodiscard]] std::vector<std::string> FindDamage(ByteView image, const ModuleTable& table, bool checkStreams);

// The refusal of a damaged image (FindDamage's problems, one a line), as the save and the
// writing commands give it before any work.
[[nodiscard]] std::string DamagedImageRefusal(const std::vector<std::string>& damage);

// How far a chain reaches: the whole chain ranks above every damaged one, and a damaged
// one ranks by the index of the module where it breaks.
[[nodiscard]] std::int64_t ChainReach(const ModuleTable& table);

// Refuses an edit whose chain reaches less far than before (DoesNotFit, with the damage).
[[nodiscard]] Status CheckChainNoWorse(const ModuleTable& before, const ModuleTable& after);

// Refuses an edit that changed a byte outside [from, to).
[[nodiscard]] Status CheckUnchangedOutside(ByteView before, ByteView after, std::int64_t from, std::int64_t to);

// Refuses an edit after which the chain lists other modules, or a module other than
// `edited` lost its id, name, length or the bytes its CRC covers. With `samePlaces`,
// every module (`edited` included) must also start where it started and keep its next
// offset; without it (the picture import's moves), the bytes may have moved.
[[nodiscard]] Status CheckModulesKept(ByteView before, const ModuleTable& beforeTable, ByteView after,
                                      const ModuleTable& afterTable, int edited, bool samePlaces);

// What an import put into a module, checked again on every save: the module that starts
// at `start` must give these bytes as its data (unpacked when packed; a plain module's
// data may go on behind them), the inner CRC's four bytes at the data's end not counted.
// The bytes never change once recorded: the edit state, every undo step and a save share
// one copy, so keeping a record costs no copy of what it holds.
struct ImportedData {
    std::int32_t start = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;

    [[nodiscard]] ByteView Bytes() const { return bytes ? ByteView(*bytes) : ByteView(); }
    // The same module start and the same bytes (shared or not).
    friend bool operator==(const ImportedData& a, const ImportedData& b) {
        return a.start == b.start && std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin(), b.Bytes().end());
    }
};
[[nodiscard]] Status CheckImportHeld(ByteView image, const ModuleTable& table, const ImportedData& imported);

// Every CRC the save writes is right in `image`: the header CRC of each listed module
// without "NCRC" and the inner CRC of 09 F6 01 00 and 09 F6 02 00 modules. Modules whose
// range runs outside the image are skipped (they are damage, reported apart).
[[nodiscard]] Status CheckCrcs(ByteView image, const ModuleTable& table);

}  // namespace zelmor
