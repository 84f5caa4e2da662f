// Code-page tables from glibc's iconv, which knows the published Windows code
// pages. Where iconv leaves a code out that the Windows converter maps (the
// user-defined areas of the double-byte pages, which Windows maps to the
// private use area, and a few C1 control bytes it passes through), the
// Windows values are added here, so that both platforms build the same
// tables.
#include <iconv.h>

#include "TvPlatform.h"

namespace Tovix {

namespace {

const char* IconvName(int codePage) {
    switch (codePage) {
    case 932: return "WINDOWS-31J";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1252: return "CP1252";
    default: return nullptr;
    }
}

// Codes first to last map to consecutive characters from Unicode on.
struct UserDefinedRun {
    uint16_t First, Last, Unicode;
};

const UserDefinedRun UserDefined936[] = {
    {0xA140, 0xA17E, 0xE4C6}, {0xA180, 0xA1A0, 0xE505}, {0xA240, 0xA27E, 0xE526}, {0xA280, 0xA2A0, 0xE565},
    {0xA2AB, 0xA2B0, 0xE766}, {0xA2E3, 0xA2E4, 0xE76C}, {0xA2EF, 0xA2F0, 0xE76E}, {0xA2FD, 0xA2FE, 0xE770},
    {0xA340, 0xA37E, 0xE586}, {0xA380, 0xA3A0, 0xE5C5}, {0xA440, 0xA47E, 0xE5E6}, {0xA480, 0xA4A0, 0xE625},
    {0xA4F4, 0xA4FE, 0xE772}, {0xA540, 0xA57E, 0xE646}, {0xA580, 0xA5A0, 0xE685}, {0xA5F7, 0xA5FE, 0xE77D},
    {0xA640, 0xA67E, 0xE6A6}, {0xA680, 0xA6A0, 0xE6E5}, {0xA6B9, 0xA6C0, 0xE785}, {0xA6D9, 0xA6DF, 0xE78D},
    {0xA6EC, 0xA6ED, 0xE794}, {0xA6F3, 0xA6F3, 0xE796}, {0xA6F6, 0xA6FE, 0xE797}, {0xA740, 0xA77E, 0xE706},
    {0xA780, 0xA7A0, 0xE745}, {0xA7C2, 0xA7D0, 0xE7A0}, {0xA7F2, 0xA7FE, 0xE7AF}, {0xA896, 0xA8A0, 0xE7BC},
    {0xA8BC, 0xA8BC, 0xE7C7}, {0xA8BF, 0xA8BF, 0xE7C8}, {0xA8C1, 0xA8C4, 0xE7C9}, {0xA8EA, 0xA8FE, 0xE7CD},
    {0xA958, 0xA958, 0xE7E2}, {0xA95B, 0xA95B, 0xE7E3}, {0xA95D, 0xA95F, 0xE7E4}, {0xA989, 0xA995, 0xE7E7},
    {0xA997, 0xA9A3, 0xE7F4}, {0xA9F0, 0xA9FE, 0xE801}, {0xAAA1, 0xAAFE, 0xE000}, {0xABA1, 0xABFE, 0xE05E},
    {0xACA1, 0xACFE, 0xE0BC}, {0xADA1, 0xADFE, 0xE11A}, {0xAEA1, 0xAEFE, 0xE178}, {0xAFA1, 0xAFFE, 0xE1D6},
    {0xD7FA, 0xD7FE, 0xE810}, {0xF8A1, 0xF8FE, 0xE234}, {0xF9A1, 0xF9FE, 0xE292}, {0xFAA1, 0xFAFE, 0xE2F0},
    {0xFBA1, 0xFBFE, 0xE34E}, {0xFCA1, 0xFCFE, 0xE3AC}, {0xFDA1, 0xFDFE, 0xE40A}, {0xFE50, 0xFE7E, 0xE815},
    {0xFE80, 0xFEA0, 0xE844}, {0xFEA1, 0xFEFE, 0xE468},
};

const UserDefinedRun UserDefined949[] = {
    {0xC9A1, 0xC9FE, 0xE000}, {0xFEA1, 0xFEFE, 0xE05E},
};

// Single bytes that the Windows converter maps to the same code.
bool IsPassedThroughByte(int codePage, int b) {
    switch (codePage) {
    case 932: case 949: return b == 0x80;
    case 1252: return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    default: return false;
    }
}

// Big5's user-defined rows, 157 codes each (trail bytes 0x40-0x7E and
// 0xA1-0xFE), numbered into the private use area from U+E000 in the lead
// order 0xFA-0xFE, 0x8E-0xA0, 0x81-0x8D.
uint16_t Big5UserDefined(int lead, int trail) {
    int row;
    if (lead >= 0xFA && lead <= 0xFE) row = lead - 0xFA;
    else if (lead >= 0x8E && lead <= 0xA0) row = 5 + lead - 0x8E;
    else if (lead >= 0x81 && lead <= 0x8D) row = 24 + lead - 0x81;
    else return 0;
    int column;
    if (trail >= 0x40 && trail <= 0x7E) column = trail - 0x40;
    else if (trail >= 0xA1 && trail <= 0xFE) column = 63 + trail - 0xA1;
    else return 0;
    return uint16_t(0xE000 + row * 157 + column);
}

uint16_t UserDefined(int codePage, int code) {
    if (codePage == 950) return Big5UserDefined(code >> 8, code & 0xFF);
    const UserDefinedRun* runs = nullptr;
    size_t count = 0;
    if (codePage == 936) {
        runs = UserDefined936;
        count = sizeof UserDefined936 / sizeof *UserDefined936;
    } else if (codePage == 949) {
        runs = UserDefined949;
        count = sizeof UserDefined949 / sizeof *UserDefined949;
    }
    for (size_t i = 0; i < count; ++i)
        if (code >= runs[i].First && code <= runs[i].Last) return uint16_t(runs[i].Unicode + (code - runs[i].First));
    return 0;
}

// The first UTF-16 unit of the bytes, or 0 when any of them is invalid.
uint16_t DecodeFirstUnit(iconv_t converter, const uint8_t* bytes, size_t length) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {char(bytes[0]), length > 1 ? char(bytes[1]) : char(0)};
    char out[16];
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = length, outLeft = sizeof out;
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1) || inLeft != 0) return 0;
    if (iconv(converter, nullptr, nullptr, &outPointer, &outLeft) == size_t(-1)) return 0;
    if (outPointer - out < 2) return 0;
    return uint16_t(uint8_t(out[0]) | uint8_t(out[1]) << 8);
}

void DecodeSingleBytes(iconv_t converter, int codePage, uint16_t units[256]) {
    units[0] = 0;
    for (int i = 1; i < 256; ++i) {
        const uint8_t byte = uint8_t(i);
        units[i] = DecodeFirstUnit(converter, &byte, 1);
        if (units[i] == 0 && IsPassedThroughByte(codePage, i)) units[i] = uint16_t(i);
    }
}

}  // namespace

void CodePagePlatform_DecodeRow(int codePage, int lead, uint16_t units[256]) {
    for (int i = 0; i < 256; ++i) units[i] = 0;
    const char* name = IconvName(codePage);
    if (name == nullptr) return;
    const iconv_t converter = iconv_open("UTF-16LE", name);
    if (converter == iconv_t(-1)) return;
    uint16_t single[256];
    DecodeSingleBytes(converter, codePage, single);
    if (lead == 0) {
        for (int i = 0; i < 256; ++i) units[i] = single[i];
    } else {
        // The pair (lead, trail, 0) as a terminated text: a trail of 0 leaves
        // the lead byte alone; a lead byte that is a character of its own
        // gives that character when the trail is one too.
        for (int trail = 0; trail < 256; ++trail) {
            const uint8_t bytes[2] = {uint8_t(lead), uint8_t(trail)};
            uint16_t unit = trail == 0 ? single[lead] : DecodeFirstUnit(converter, bytes, 2);
            if (unit == 0 && trail != 0) unit = UserDefined(codePage, lead << 8 | trail);
            if (unit == 0 && trail != 0 && single[lead] != 0 && single[trail] != 0) unit = single[lead];
            units[trail] = unit;
        }
    }
    iconv_close(converter);
}

}  // namespace Tovix
