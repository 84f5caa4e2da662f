// The setting texts of the map (the panorama and fog texts): lines and the
// numbers at their start.
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "map/MapArithmetic.h"

// A decimal number at the start of a line: leading white space and a sign
// allowed, 0 when no digit comes first.
inline int32_t LeadingNumber(const std::string& line) {
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    bool negative = false;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
    int64_t value = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
        value = std::min<int64_t>(value * 10 + (line[at++] - '0'), int64_t(INT32_MAX) + 1);
    }
    return Saturate32(negative ? -value : value);
}

inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}
