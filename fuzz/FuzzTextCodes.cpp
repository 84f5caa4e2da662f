// Untrusted text through the control-code conversions and the escape scan:
// the upgrade of older codes, the restore to escape text, and the scan of
// both modes. Each must finish, read nothing past the text, and keep its
// promises: a text without a start byte passes both conversions unchanged,
// the upgrade only inserts, and the scan records rising positions inside
// the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzHooks.h"
#include "message/EscapeExpand.h"
#include "message/TextControlCodes.h"

namespace {

void Scan(const std::string& text, int32_t valueOnly) {
    std::vector<int32_t> kinds, positions;
    TokenizeMessageText(text, kinds, positions, &valueOnly);
    if (kinds.size() != positions.size()) std::abort();
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] < 0 || size_t(positions[i]) >= text.size()) std::abort();
        if (i > 0 && positions[i] <= positions[i - 1]) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrepareReaders();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string upgraded = UpgradeControlCodes(text);
    const std::string restored = RestoreEscapeCodes(text);
    const std::string both = RestoreEscapeCodes(upgraded);
    if (upgraded.size() < text.size()) std::abort();
    if (text.find(TEXTCODE_START) == std::string::npos && (upgraded != text || restored != text)) std::abort();
    for (size_t at = 0; at < text.size(); ++at) {
        const size_t bytes = text[at] == TEXTCODE_START ? TextCodeBytes(text, at) : 1;
        if (bytes < 1 || at + bytes > text.size()) std::abort();
    }
    Scan(text, 0);
    Scan(upgraded, 1);
    Scan(both, 0);
    return 0;
}
