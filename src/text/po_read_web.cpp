// The page's build has no gettext reader yet: a PO import is refused there with a message.
#include "common/file_io.h"
#include "common/limits.h"
#include "text/po_file.h"

namespace zelmor {

Result<std::vector<PoEntry>> ReadPoBytes(ByteView bytes) {
    if (auto size = CheckInputSize("PO 文件", bytes.size(), kMaxPoFileBytes, kPoLimitName); !size) return unexpected(size.error());
    return Fail(ErrorCode::Unsupported, "网页版还不能读取 PO 文件");
}

}  // namespace zelmor
