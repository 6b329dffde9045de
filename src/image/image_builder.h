#pragma once
// Builds firmware images from a list of modules: used by the sample generator,
// by tests and by fuzz seed corpora. Every CRC of the result is valid unless a
// module asks for a broken one.
#include <cstdint>
#include <string>
#include <vector>

#include "image/module_table.h"

namespace zelmor {

struct ModuleSpec {
    ModuleId id{0x01, 0x00, 0x00, 0x00};
    std::string name;           // up to 15 bytes are stored
    std::vector<std::uint8_t> data;
    std::int64_t room = 0;      // nextOffset; 0 = header + data rounded up to 16 bytes
    bool last = false;          // write nextOffset 0 (the chain ends here); the room still counts
    bool noCrc = false;         // "NCRC" in the crc field
    bool breakCrc = false;      // store a wrong header CRC
    std::string date = "2024-05-01";
    std::uint8_t fill = 0xFF;   // free space after the data
    bool pack = false;          // store `data` packed (the length counts the packed form)
};

// The modules laid end to end from offset 0, then `padTo` bytes in all (0xFF) if larger.
// Inner CRCs are written for 09 F6 01 00 / 09 F6 02 00 modules.
[[nodiscard]] std::vector<std::uint8_t> BuildImage(const std::vector<ModuleSpec>& modules, std::size_t padTo = 0);

}  // namespace zelmor
