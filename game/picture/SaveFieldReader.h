// Reads of a save part that store only what was read whole: once the buffer
// has run out every field keeps its value, so a damaged save leaves the
// fields after the damage as constructed. Items brought in by a later save
// format are asked for with From.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/SaveBuffer.h"
#include "message/TextControlCodes.h"

// The first save format whose texts carry the three-byte control codes.
constexpr int16_t SAVE_FORMAT_CONTROL_CODES_UPGRADED = 125;

class Game_SaveFieldReader {
public:
    explicit Game_SaveFieldReader(Game_SaveBuffer& save) : save_(save) {}

    bool From(int16_t format) const { return save_.FormatNumber >= format && !save_.Overrun; }
    bool Failed() const { return save_.Overrun; }

    void Byte(uint8_t& field) {
        const uint8_t value = save_.ReadByte();
        if (!save_.Overrun) field = value;
    }
    void Int16(int16_t& field) {
        const int16_t value = save_.ReadInt16();
        if (!save_.Overrun) field = value;
    }
    void Int32(int32_t& field) {
        const int32_t value = save_.ReadInt32();
        if (!save_.Overrun) field = value;
    }
    // A number kept as a double, stored as an int32.
    void Double(double& field) {
        const int32_t value = save_.ReadInt32();
        if (!save_.Overrun) field = value;
    }
    template <size_t N>
    void Int16s(int16_t (&fields)[N]) {
        for (int16_t& field : fields) Int16(field);
    }
    template <size_t N>
    void Int32s(int32_t (&fields)[N]) {
        for (int32_t& field : fields) Int32(field);
    }
    void Fields(std::initializer_list<int32_t*> fields) {
        for (int32_t* field : fields) Int32(*field);
    }
    // Short texts, upgraded when asked and the save is older than the current
    // control codes.
    void ShortText(std::string& field, bool upgradeCodes = false) {
        std::string text;
        if (!save_.ReadShortText(&text)) return;
        field = upgradeCodes && save_.FormatNumber < SAVE_FORMAT_CONTROL_CODES_UPGRADED ? UpgradeControlCodes(text)
                                                                                          : text;
    }
    void LongText(std::string& field) {
        std::string text;
        if (save_.ReadLongText(&text)) field = text;
    }
    void TextList(std::vector<std::string>& field) { save_.ReadTextList(&field); }
    void IntList(std::vector<int32_t>& field) { save_.ReadInt32List(&field); }
    void Skip(int32_t bytes) { save_.Skip(bytes); }
    Game_SaveBuffer& Buffer() { return save_; }

private:
    Game_SaveBuffer& save_;
};
