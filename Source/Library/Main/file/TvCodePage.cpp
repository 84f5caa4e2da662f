// The code-page tables, filled from the platform's converter on first use.
#include <atomic>

#include "TvChar.h"
#include "TvPlatform.h"
#include "TvThread.h"

namespace Tovix {

namespace {

enum { TABLE_EMPTY, TABLE_BUILDING, TABLE_BUILT };

struct CodePageSlot {
    std::atomic<int> State{TABLE_EMPTY};
    CodePageTable Table;
};

constexpr int CODE_PAGES[] = {CHAR_CODE_SHIFTJIS, CHAR_CODE_GBK, CHAR_CODE_UHC, CHAR_CODE_BIG5,
                              CHAR_CODE_WINDOWS_1252, CHAR_CODE_ISO_IEC_8859_15};
CodePageSlot Slots[6];

int SlotIndex(int format) {
    for (int i = 0; i < 6; ++i)
        if (CODE_PAGES[i] == format) return i;
    return -1;
}

bool IsLeadByte(int codePage, int b) {
    if (codePage == CHAR_CODE_SHIFTJIS) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    return codePage != CHAR_CODE_WINDOWS_1252 && b >= 0x80;
}

// Enters one row of decoded codes; a later code overwrites the reverse entry
// an earlier one set.
void EnterRow(CodePageTable& table, int lead, const uint16_t units[256]) {
    for (int i = 0; i < 256; ++i) {
        if (units[i] == 0) continue;
        const int code = lead << 8 | i;
        table.Forward[code] = units[i];
        table.Reverse[units[i]] = uint16_t(code);
    }
}

void Build(int format, CodePageTable& table) {
    // 32764 is code page 1252 with the eight positions where ISO 8859-15
    // differs from ISO 8859-1 replaced.
    const int codePage = format == CHAR_CODE_ISO_IEC_8859_15 ? CHAR_CODE_WINDOWS_1252 : format;
    uint16_t units[256];
    CodePagePlatform_DecodeRow(codePage, 0, units);
    EnterRow(table, 0, units);
    for (int lead = 0x80; lead < 0x100; ++lead) {
        if (!IsLeadByte(codePage, lead)) continue;
        CodePagePlatform_DecodeRow(codePage, lead, units);
        EnterRow(table, lead, units);
    }
    if (format == CHAR_CODE_ISO_IEC_8859_15) {
        static const uint16_t replaced[8][2] = {{0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
                                                {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178}};
        for (const auto& r : replaced) {
            table.Forward[r[0]] = r[1];
            table.Reverse[r[1]] = r[0];
        }
    }
    table.AsciiSame = true;
    for (uint16_t code = 1; code < 0x80; ++code) {
        if (table.Forward[code] != code || table.Reverse[code] != code) table.AsciiSame = false;
    }
}

}  // namespace

const CodePageTable* CodePage_GetTable(int format) {
    const int index = SlotIndex(format);
    if (index < 0) return nullptr;
    CodePageSlot& slot = Slots[index];
    if (slot.State.load(std::memory_order_acquire) == TABLE_BUILT) return &slot.Table;
    // Exactly one thread builds; the others wait for it rather than read a
    // half-filled table.
    int expected = TABLE_EMPTY;
    if (slot.State.compare_exchange_strong(expected, TABLE_BUILDING, std::memory_order_acq_rel)) {
        Build(format, slot.Table);
        slot.State.store(TABLE_BUILT, std::memory_order_release);
    } else {
        while (slot.State.load(std::memory_order_acquire) != TABLE_BUILT) Thread_Sleep(1);
    }
    return &slot.Table;
}

int CharCodeTablesInUse = 0;

void CharCode_InitTables() { CharCodeTablesInUse = 1; }

}  // namespace Tovix
