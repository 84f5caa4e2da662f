// The game's own text converters between UTF-8 (the runtime's narrow text),
// UTF-16 (the platform's calls) and the code page of the game's language.
// The pointer-returning converters keep their results in a ring of ten, so a
// result stays valid until the same converter has run ten more times.
#pragma once
#include <cstdint>
#include <string>

constexpr int GAME_LOCALE_COUNT = 10;

// Locale texts indexed by GameCodePageIndex ("jpn_jpn.932" ...; 7 to 9 empty,
// the system's default code page).
extern const std::string GameLocaleTable[GAME_LOCALE_COUNT];
// The index chosen by Game.dat; 1 until it is read. Below 1 counts as 1.
extern int32_t GameCodePageIndex;

// The locale text of GameCodePageIndex.
const std::string& GameLocale();
// The code page the game's locale converts with (the library's narrow
// format for a locale without one).
int GameTextCodePage();
// The code page a locale text names: the decimal digits after its first
// point (or of the whole text without a point); 0 without digits.
int CodePageOfLocale(const std::string& locale);

const char16_t* Utf8ToWide(const char* text);
// Value-returning forms that keep nothing between calls, so any thread may
// use them (the rings above belong to the main thread: the download worker
// converts with these while the main thread goes on with the rings).
std::u16string Utf8ToWideText(const std::string& text);
std::string CodePageToUtf8Text(const std::string& text, const std::string& locale);
const char* WideToUtf8(const char16_t* text);
const char* WideToCodePage(const char16_t* text, std::string locale);
const char* Utf8ToCodePage(const char* text, std::string locale);
// `length`, when not null, receives the result's size in bytes.
std::string CodePageToUtf8(const char* text, int* length, std::string locale);
// Keeps the internal control codes (0x01, length byte L, L - 1 more bytes)
// unchanged while it converts the text around them.
std::string CodePageToUtf8KeepCodes(const char* text, std::string locale);
bool IsValidUtf8(const char* text);
