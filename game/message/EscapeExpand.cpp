#include "message/EscapeExpand.h"

std::string ExpandEscapeCodes(int32_t, int32_t, int32_t, int32_t, bool, const std::string*, const std::string*, bool,
                              std::string text) {
    return text;
}

void TokenizeMessageText(const std::string&, std::vector<int32_t>&, std::vector<int32_t>&, const int32_t*) {}
