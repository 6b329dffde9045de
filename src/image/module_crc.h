#pragma once
#include "common/bytes.h"
#include "image/module_table.h"

namespace zelmor {

// Makes every CRC match the buffer before a save: for each listed module, reads the
// header's current length into the table, writes the inner CRC of 09 F6 01 00 and
// 09 F6 02 00 modules (data minus its last four bytes, stored in those four bytes)
// and then the header CRC, unless the crc field holds "NCRC". Id and crc field are
// read from the buffer as it is now. A CRC whose
// range or store position lies outside the image is left untouched. Returns the
// number of CRCs that had to be skipped for that reason.
[[nodiscard]] int FixModuleCrcs(ModuleTable& table, MutableByteView image);

}  // namespace zelmor
