// Font handles: creation over the platform glyph source, the per-handle
// getters and setters, the default-font settings, font names and the handle
// callbacks.
#include "TvFont.h"

#include <cstring>
#include <vector>

#include "TvASyncLoad.h"
#include "TvChar.h"
#include "TvFontInternal.h"
#include "TvGraphics.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvPlatform.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

// Started decides how the default-font setters act: before it is set they only record values and
// Given flags, afterwards they refresh the default font at once.
FONT_SYSTEM_STATE FontSystem = {};

namespace {

constexpr int FONT_DEFAULT_SIZE = 16;
constexpr int FONT_DEFAULT_THICKNESS = 6;
constexpr int FONT_DEFAULT_EDGE = 1;
constexpr int FONT_EDGE_CIRCLE_MIN = 5;
// Narrow names below this many bytes convert on the stack.
constexpr int FONT_STACK_NAME_UNITS = 496;

// Indexed by the character set number; Font_CreateCore looks up only 1 to 7, so 1 gives code page
// 932. Entry 0 keeps the numbering aligned.
const uint16_t CharSetCodePages[8] = {FONT_NO_CODE_PAGE, 932, 949, 950, 936, 1252, 32764, 65001};

struct TypeName {
    int Type;
    const char16_t* Name;
};
const TypeName TypeNames[] = {
    {TV_FONTTYPE_NORMAL, u"TV_FONTTYPE_NORMAL"},
    {TV_FONTTYPE_EDGE, u"TV_FONTTYPE_EDGE"},
    {TV_FONTTYPE_ANTIALIASING, u"TV_FONTTYPE_ANTIALIASING"},
    {TV_FONTTYPE_ANTIALIASING_EDGE, u"TV_FONTTYPE_ANTIALIASING_EDGE"},
    {TV_FONTTYPE_ANTIALIASING_4X4, u"TV_FONTTYPE_ANTIALIASING_4X4"},
    {TV_FONTTYPE_ANTIALIASING_EDGE_4X4, u"TV_FONTTYPE_ANTIALIASING_EDGE_4X4"},
    {TV_FONTTYPE_ANTIALIASING_8X8, u"TV_FONTTYPE_ANTIALIASING_8X8"},
    {TV_FONTTYPE_ANTIALIASING_EDGE_8X8, u"TV_FONTTYPE_ANTIALIASING_EDGE_8X8"},
    {TV_FONTTYPE_ANTIALIASING_16X16, u"TV_FONTTYPE_ANTIALIASING_16X16"},
    {TV_FONTTYPE_ANTIALIASING_EDGE_16X16, u"TV_FONTTYPE_ANTIALIASING_EDGE_16X16"},
};

int Font_InitEntry(HANDLE_HEADER* header) {
    auto* font = reinterpret_cast<FONT_HANDLE*>(header);
    font->Platform = &font->PlatformArea;
    // -1 marks "no graph" here, and Font_Release deletes any other value. OwnCharCodeFormat below
    // zero means the font has no format of its own.
    font->CacheGraph = -1;
    font->EdgeGraph = -1;
    font->OwnCharCodeFormat = -1;
    return 0;
}

int Font_Release(HANDLE_HEADER* header) {
    auto* font = reinterpret_cast<FONT_HANDLE*>(header);
    FontPlatform_ReleaseCache(font);
    Memory_Free(font->SoftCache);
    font->SoftCache = nullptr;
    Memory_Free(font->WorkBuffer);
    font->WorkBuffer = nullptr;
    if (font->CacheGraph != -1) Graphics_DeleteGraphHandle(font->CacheGraph);
    if (font->EdgeGraph != -1) Graphics_DeleteGraphHandle(font->EdgeGraph);
    font->CacheGraph = font->EdgeGraph = -1;
    if (font->CacheImage.Pixels != nullptr) BaseImage_Release(&font->CacheImage);
    // Kerning is freed here only when the font does not come from a data image. The test reads
    // DataImage, so it stays ahead of Font_ReleaseDataImage.
    if (!font->DataImage) Memory_Free(font->Kerning);
    font->Kerning = nullptr;
    Font_ReleaseDataImage(font);
    if (font->EdgeCircle.Pixels != nullptr) BaseImage_Release(&font->EdgeCircle);
    // Writes through the pointer given to Font_SetLostFlag, so that variable has to outlive the
    // handle or be detached first by passing null.
    if (font->UserLostFlag != nullptr) *font->UserLostFlag = 1;
    return 0;
}

void Font_DumpInfo(HANDLE_HEADER* header) {
    auto* font = reinterpret_cast<FONT_HANDLE*>(header);
    // Both formats take the same arguments in the same order; a change to one has to be made in
    // the other too.
    const char16_t* format = font->DataImage
                                 ? u"Handle:0x%08x IsFontFile:true  FontName:%s FontType:%s Size:%d Thickness:%d Height:%d"
                                 : u"Handle:0x%08x IsFontFile:false FontName:%s FontType:%s Size:%d Thickness:%d Height:%d";
    Log_AddFormatWide(format, unsigned(font->Header.Handle), font->Name, Font_TypeName(font->Type),
                      int(font->Metrics.Size), int(font->Metrics.Thickness), int(font->Metrics.Height));
}

// Does not translate FONT_DEFAULT_HANDLE; Font_GetRecord does that before it calls this.
bool IsFontHandle(int handle) {
    return handle >= 0 && Handle_GetType(handle) == HANDLE_TYPE_FONT && Handle_GetInfo(handle) != nullptr;
}

// Converts a narrow name of the library's narrow format into UTF-16 at
// `out` (stack) or a heap block returned in *heap.
const char16_t* NarrowNameToWide(const char* name, char16_t* stack, size_t stackBytes, char16_t** heap) {
    *heap = nullptr;
    // Null comes back both for a null name and for a failed conversion, so callers that accept a
    // missing name test the name itself as well.
    if (name == nullptr) return nullptr;
    CharCode_SetDefaultFormats();
    // The first pass has no output buffer and only measures. The result is in bytes of UTF-16, as
    // is the stack size it is compared with.
    const int bytes = String_Convert(name, -1, DefaultCharFormat, nullptr, 0, DefaultWideFormat);
    if (bytes <= 0) return nullptr;
    char16_t* out = stack;
    // With a 496-unit buffer up to 992 bytes stay on the stack. Beyond that the caller owns *heap
    // and frees it once the name has been used.
    if (size_t(bytes) > stackBytes) {
        *heap = static_cast<char16_t*>(Memory_Alloc(size_t(bytes), __FILE__, __LINE__));
        if (*heap == nullptr) return nullptr;
        out = *heap;
    }
    String_Convert(name, -1, DefaultCharFormat, out, size_t(bytes), DefaultWideFormat);
    return out;
}

// Expects room for FONT_NAME_UNITS units. Clearing them all and copying at most one fewer keeps
// the name terminated when it is cut, and leaves nothing of an older name behind it.
void CopyName(char16_t* destination, const char16_t* name) {
    std::memset(destination, 0, FONT_NAME_UNITS * sizeof(char16_t));
    if (name == nullptr) return;
    for (int i = 0; i < FONT_NAME_UNITS - 1 && name[i] != 0; ++i) destination[i] = name[i];
}

// Runs the queued half of Font_Create. The fields have to be unpacked in the order QueueCreate
// packs them: settings, handle, name, then the six integers.
void Font_CreateAsyncStep(ASYNC_LOAD_DATA* data) {
    const uint8_t* buffer = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    FONT_CREATE_SETTINGS settings{};
    int bytes = 0;
    std::memcpy(&settings, ASyncLoad_UnpackStruct(buffer, &offset, &bytes), sizeof settings);
    const int handle = ASyncLoad_UnpackInt(buffer, &offset);
    const char16_t* name = ASyncLoad_UnpackString(buffer, &offset);
    int values[6];
    // A loop fixes the order of the reads. Six unpack calls written directly as arguments below
    // could be evaluated in any order.
    for (int& v : values) v = ASyncLoad_UnpackInt(buffer, &offset);
    const int result = Font_CreateCore(&settings, handle, name, values[0], values[1], values[2], values[3],
                                       values[4], values[5], data);
    // Called for success and failure alike, since it also takes back the handle's count of running
    // loads.
    Font_FinishQueuedCreate(handle, result);
}

// Packs the arguments of Font_CreateCore into a load record. The same lambda runs twice, first
// without a buffer to add up the size, then into the allocated one, so the two passes can't
// disagree on the layout. On failure the handle stays with the caller to delete.
int QueueCreate(const FONT_CREATE_SETTINGS* settings, int handle, const char16_t* name, const int (&values)[6]) {
    auto pack = [&](void* buffer, int* offset) {
        ASyncLoad_PackStruct(buffer, offset, settings, int(sizeof *settings));
        ASyncLoad_PackInt(buffer, offset, handle);
        if (ASyncLoad_PackString(buffer, offset, name != nullptr ? name : u"") != 0) return -1;
        for (int v : values) ASyncLoad_PackInt(buffer, offset, v);
        return 0;
    };
    int bytes = 0;
    if (pack(nullptr, &bytes) != 0) return -1;
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
    if (data == nullptr) return -1;
    int offset = 0;
    pack(ASyncLoad_GetDataBuffer(data), &offset);
    data->Callback = Font_CreateAsyncStep;
    return Handle_QueueASyncLoad(handle, data);
}

}  // namespace

const char16_t* Font_TypeName(int type) {
    for (const TypeName& t : TypeNames)
        if (t.Type == type) return t.Name;
    // Reached by a type value that has no row in TypeNames, so the log line still gets a valid
    // string.
    return u"Null";
}

void Font_RegisterHandleType() {
    Handle_InitializeType(HANDLE_TYPE_FONT, int(sizeof(FONT_HANDLE)), FONT_MAX_HANDLES, Font_InitEntry,
                          Font_Release, Font_DumpInfo, u"Font");
}

// Turns a handle into its record for the getters and setters here, or null if it is not a font. A
// font still loading is finished first, so callers can block but don't see a half-built record.
FONT_HANDLE* Font_GetRecord(int handle) {
    if (handle == FONT_DEFAULT_HANDLE) {
        // DefaultHandle is read after the refresh, so a handle the refresh puts there is the one
        // used.
        DefaultFont_Refresh();
        handle = FontSystem.DefaultHandle;
    }
    if (!IsFontHandle(handle)) return nullptr;
    // Every string drawn asks: while no font loads, the answer needs no lock.
    if (Handle_TypeHasPendingLoads(HANDLE_TYPE_FONT) == 1 && Handle_IsASyncLoading(handle)) {
        Handle_FinishASyncLoad(handle);
        // Checked again because a failed load marks its handle for deletion, so it may be gone by
        // now.
        if (!IsFontHandle(handle)) return nullptr;
    }
    return reinterpret_cast<FONT_HANDLE*>(Handle_GetInfo(handle));
}

// Not a plain lookup: through Font_GetRecord it can refresh the default font or wait for a load to
// finish.
int Font_IsValidHandle(int handle) { return Font_GetRecord(handle) != nullptr ? 1 : 0; }

int Font_DeleteHandle(int handle) {
    // Uses IsFontHandle and not Font_GetRecord, so deleting neither finishes a pending load here
    // nor reaches the default font through FONT_DEFAULT_HANDLE.
    if (!IsFontHandle(handle)) return -1;
    return Handle_Delete(handle);
}

int FontCreateParams_InitFromDefaults(FONT_CREATE_SETTINGS* settings) {
    *settings = FontSystem.CreateSettings;
    return 0;
}

int Font_SetCreateOption(int slotCount) {
    // Affects only fonts whose settings are copied from here afterwards;
    // FontCreateParams_InitFromDefaults hands out a copy.
    FontSystem.CreateSettings.SlotCount = slotCount;
    return 0;
}

int Font_CreateChar(const char* name, int size, int thickness, int type, int charSet, int edgeSize, int italic,
                    int reuseHandle) {
    char16_t stack[FONT_STACK_NAME_UNITS];
    char16_t* heap = nullptr;
    const char16_t* wide = NarrowNameToWide(name, stack, sizeof stack, &heap);
    // A null or empty name goes on without a converted name. Only a real name that could not be
    // converted is refused.
    if (name != nullptr && name[0] != 0 && wide == nullptr) return -1;
    FONT_CREATE_SETTINGS settings;
    FontCreateParams_InitFromDefaults(&settings);
    const int handle = Font_Create(&settings, wide, size, thickness, type, charSet, edgeSize, italic, reuseHandle,
                                   System_GetUseASyncLoadFlag());
    // The name is no longer needed: Font_CreateCore copies it into the record, and the queued path
    // packs it into the load buffer.
    Memory_Free(heap);
    return handle;
}

// Reserves the handle, then builds the font at once or queues the work. With asyncFlag set, a
// returned handle means only that the load was queued; a later failure shows when the handle stops
// being valid. If building or queuing fails here, the handle is deleted and -1 returned.
int Font_Create(const FONT_CREATE_SETTINGS* settings, const char16_t* name, int size, int thickness, int type,
                int charSet, int edgeSize, int italic, int reuseHandle, int asyncFlag) {
    Font_WaitForWindow();
    const int handle = Handle_Add(HANDLE_TYPE_FONT, 0, reuseHandle);
    if (handle == -1) return -1;
    if (asyncFlag) {
        const int values[6] = {size, thickness, type, charSet, edgeSize, italic};
        if (QueueCreate(settings, handle, name, values) != 0) {
            Handle_Delete(handle);
            return -1;
        }
        return handle;
    }
    if (Font_CreateCore(settings, handle, name, size, thickness, type, charSet, edgeSize, italic, nullptr) != 0) {
        Handle_Delete(handle);
        return -1;
    }
    return handle;
}

// Prepares the round image for wide edges. Width 5 gives an 11 by 11 image with centre (5, 5) and
// radius 5, covering columns 0 to 10. Narrower edges return 0 without an image, so code using
// EdgeCircle has to check Pixels.
int Font_MakeEdgeCircle(FONT_HANDLE* font) {
    const int e = font->EdgeSize;
    if (e < FONT_EDGE_CIRCLE_MIN) return 0;
    if (BaseImage_CreatePal8(2 * e + 1, 2 * e + 1, &font->EdgeCircle, 0) != 0) return -1;
    std::memset(font->EdgeCircle.Format.Palette, 0, sizeof font->EdgeCircle.Format.Palette);
    const uint8_t white[4] = {255, 255, 255, 0};
    // The circle is drawn by colour and not by palette index, so the palette has to hold this
    // white before the drawing call.
    std::memcpy(font->EdgeCircle.Format.Palette[1], white, sizeof white);
    BaseImage_Fill(&font->EdgeCircle, 0, 0, 0, 0);
    BaseImage_DrawCircle(&font->EdgeCircle, e, e, e, 255, 255, 255, 0, 1);
    return 0;
}

void Font_StoreNarrowName(FONT_HANDLE* font) {
    CharCode_SetDefaultFormats();
    std::memset(font->NameNarrow, 0, sizeof font->NameNarrow);
    // Character by character, so that a name too long for the slot is cut
    // between characters, never inside one.
    size_t used = 0;
    const char16_t* p = font->Name;
    while (*p != 0) {
        int bytes = 0;
        const uint32_t code = CharCode_GetCode(p, DefaultWideFormat, &bytes);
        if (bytes <= 0) break;
        // One byte is held back from the room offered, so the cleared array keeps its terminator
        // however long the name is.
        const int put = CharCode_PutBounded(code, DefaultCharFormat, font->NameNarrow + used,
                                            sizeof font->NameNarrow - 1 - used);
        if (put <= 0) break;
        used += size_t(put);
        // The length is in bytes and the pointer moves in 16-bit units: a surrogate pair takes 4
        // bytes and advances 2.
        p += bytes / 2;
    }
}

// Builds the font in a handle already reserved, for both the direct and the queued path. Negative
// size, thickness, type or edge width selects the default. On failure the handle is left to the
// caller, and deleting it covers what the record holds.
int Font_CreateCore(const FONT_CREATE_SETTINGS* settings, int handle, const char16_t* name, int size,
                    int thickness, int type, int charSet, int edgeSize, int italic, void* asyncData) {
    auto* font = reinterpret_cast<FONT_HANDLE*>(Handle_GetInfo(handle));
    if (font == nullptr) return -1;
    if (type < 0) type = TV_FONTTYPE_NORMAL;
    if (size < 0) size = FONT_DEFAULT_SIZE;
    if (thickness < 0) thickness = FONT_DEFAULT_THICKNESS;
    if (edgeSize < 0) edgeSize = FONT_DEFAULT_EDGE;
    uint16_t codePage = FONT_NO_CODE_PAGE;
    int systemCharSet = 0;
    // 1 to 7 select a code page from the table, and 0 stays 0 without one. Anything else, such as
    // -1, takes the system's character set; codePage then stays FONT_NO_CODE_PAGE, so
    // Font_GetCharCodeFormat falls back to the library default.
    if (charSet >= 1 && charSet <= 7) {
        codePage = CharSetCodePages[charSet];
    } else if (charSet != 0) {
        charSet = CharCode_GetCharSetIndex();
        systemCharSet = 1;
    }
    if (!Font_IsEdged(type)) edgeSize = 0;
    // On an 8-bit screen the type is replaced, so Font_GetInfo can report another type than the
    // one requested.
    if (Graphics_QueryColorBits() == 8) type = Font_PlainType(type);
    // Size and thickness are kept in 16 bits; 65535 is the largest value stored unchanged.
    font->Metrics.Size = uint16_t(size);
    font->Metrics.Thickness = uint16_t(thickness);
    font->Metrics.Italic = uint8_t(italic != 0);
    font->Metrics.CharSet = uint16_t(charSet);
    font->Metrics.CodePage = codePage;
    font->Type = type;
    font->EdgeSize = edgeSize;
    // The resets from here on would wipe out earlier settings. Setters called on a queued font are
    // not lost, because Font_GetRecord finishes the load, and with it this function, before they
    // write.
    font->Spacing = 0;
    font->LinePitch = font->LinePitchSet = 0;
    font->OwnCharCodeFormat = -1;
    font->UserLostFlag = nullptr;
    font->DataImage = 0;
    font->RangeCheck = 1;
    CopyName(font->Name, name);
    if (Font_MakeEdgeCircle(font) != 0) return -1;
    if (FontSystem.PlatformFontsDisabled) return -1;
    if (FontPlatform_Create(settings, font, systemCharSet) != 0) return -1;
    // Converts font->Name as it stands after the platform step, so both names agree.
    Font_StoreNarrowName(font);
    if (FontCache_Create(settings, font, asyncData) != 0) {
        // The platform font exists by now and is taken down again here; the earlier failures
        // return before it was created.
        FontPlatform_Terminate(font);
        return -1;
    }
    return 0;
}

// Stores the result before lowering the load count, since a waiter may go on as soon as the count
// drops. A failed font is only marked for deletion here. The count is lowered even when the record
// is gone.
int Font_FinishQueuedCreate(int handle, int result) {
    if (HANDLE_HEADER* header = Handle_GetInfo(handle)) {
        header->OwnerValue = result;
        if (result < 0) header->DeleteRequest = 1;
    }
    return Handle_DecASyncLoadCount(handle);
}

// ---- Getters and setters ----------------------------------------------------

int Font_GetSize(int handle) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    return font != nullptr ? int(font->Metrics.Size) : -1;
}

int Font_GetSpacing(int handle) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    // Spacing may be negative, so -1 can be a real value as well as the sign of a bad handle.
    return font != nullptr ? font->Spacing : -1;
}

int Font_GetInfo(char16_t* name, int* size, int* thickness, int handle, int* type, int* charSet, int* edgeSize,
                 int* italic) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    // Copies the whole array and not just up to the terminator, so the caller's buffer has to be
    // as large as the Name field.
    if (name != nullptr) std::memcpy(name, font->Name, sizeof font->Name);
    if (size != nullptr) *size = font->Metrics.Size;
    if (thickness != nullptr) *thickness = font->Metrics.Thickness;
    if (type != nullptr) *type = font->Type;
    if (charSet != nullptr) *charSet = font->Metrics.CharSet;
    if (edgeSize != nullptr) *edgeSize = font->EdgeSize;
    if (italic != nullptr) *italic = font->Metrics.Italic;
    return 0;
}

int Font_UsesTextureCache(int handle) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    return font != nullptr ? font->TextureCache : -1;
}

int Font_GetCharCodeFormat(int handle) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    // The font's own format wins, then the code page of its character set, then the library
    // default. A font made with character set 1 answers 932; after Font_SetCharCodeFormat(65001)
    // it answers 65001, and after setting -1 it is 932 again.
    if (font->OwnCharCodeFormat >= 0) return font->OwnCharCodeFormat;
    if (font->Metrics.CodePage != FONT_NO_CODE_PAGE && font->Metrics.CodePage != 0) return font->Metrics.CodePage;
    CharCode_SetDefaultFormats();
    return DefaultCharFormat;
}

int Font_SetSpacing(int spacing, int handle) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    font->Spacing = spacing;
    return 0;
}

int Font_SetLineSpacing(int pitch, int handle) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    font->LinePitch = pitch;
    // A separate flag records that a pitch was set, so 0 counts as a chosen value too.
    font->LinePitchSet = 1;
    return 0;
}

int Font_SetCharCodeFormat(int format, int handle) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    font->OwnCharCodeFormat = format;
    return 0;
}

int Font_SetLostFlag(int handle, int* flag) {
    FONT_HANDLE* font = Font_GetRecord(handle);
    if (font == nullptr) return -1;
    font->UserLostFlag = flag;
    // Cleared on registration and set to 1 when the font is released, which lets the caller poll
    // for the loss.
    if (flag != nullptr) *flag = 0;
    return 0;
}

// ---- Default-font settings --------------------------------------------------

namespace {

void StoreDefaultName(const char16_t* name, int charSet) {
    FONT_DEFAULT_SETTINGS& d = FontSystem.Default;
    CopyName(d.Name, name);
    // CharSetChanged is raised only on a real change, and setting the same character set again
    // does not clear it.
    if (charSet != d.CharSet) {
        d.CharSet = charSet;
        d.CharSetChanged = 1;
    }
}

// Common ending of the single-value setters: a refresh once the system has started, otherwise just
// the note that the value was given.
int AfterDefaultChange(int32_t* givenFlag) {
    if (FontSystem.Started) return DefaultFont_Refresh() < 0 ? 0 : 0;
    if (givenFlag != nullptr) *givenFlag = 1;
    return 0;
}

}  // namespace

int Font_SetDefaultName(const char16_t* name, int charSet) {
    StoreDefaultName(name, charSet);
    // Two Given flags belong to this call, so they are set here; AfterDefaultChange is reached
    // only after the start and needs no flag.
    if (!FontSystem.Started) {
        FontSystem.Default.GivenName = 1;
        FontSystem.Default.GivenCharSet = 1;
        return 0;
    }
    return AfterDefaultChange(nullptr);
}

int Font_SetDefaultNameChar(const char* name, int charSet) {
    // Room for 128 units, 256 bytes; a longer name goes through the heap block freed below.
    char16_t stack[128];
    char16_t* heap = nullptr;
    const char16_t* wide = NarrowNameToWide(name, stack, sizeof stack, &heap);
    if (name != nullptr && name[0] != 0 && wide == nullptr) return -1;
    const int result = Font_SetDefaultName(wide, charSet);
    Memory_Free(heap);
    return result;
}

int Font_SetDefaultType(int type) {
    FontSystem.Default.Type = type < 0 ? TV_FONTTYPE_NORMAL : type;
    return AfterDefaultChange(&FontSystem.Default.GivenType);
}

int Font_SetDefaultSize(int size) {
    FontSystem.Default.Size = size < 0 ? FONT_DEFAULT_SIZE : size;
    return AfterDefaultChange(&FontSystem.Default.GivenSize);
}

int Font_SetDefaultThickness(int thickness) {
    FontSystem.Default.Thickness = thickness < 0 ? FONT_DEFAULT_THICKNESS : thickness;
    return AfterDefaultChange(&FontSystem.Default.GivenThickness);
}

int Font_SetDefaultSpacing(int spacing) {
    if (!FontSystem.Started) {
        FontSystem.Default.Spacing = spacing;
        FontSystem.Default.GivenSpacing = 1;
        return 0;
    }
    // Refreshing first matters because building a font resets its spacing to 0. The value is then
    // written to the current default font, and kept in the settings as well.
    DefaultFont_Refresh();
    FontSystem.Default.Spacing = spacing;
    Font_SetSpacing(spacing, FontSystem.DefaultHandle);
    return 0;
}

int Font_SetDefaultState(const char16_t* name, int size, int thickness, int type, int charSet, int edgeSize,
                         int italic) {
    FONT_DEFAULT_SETTINGS& d = FontSystem.Default;
    // Replaced before the edge bit is added: a bit set in -1 would leave it -1.
    if (type < 0) type = TV_FONTTYPE_NORMAL;
    // A width of 2 or more forces an edged type. Width 1 or a negative one leaves the type as
    // given.
    if (edgeSize > 1) type |= FONT_TYPE_EDGE_BIT;
    d.Type = type;
    d.Size = size < 0 ? FONT_DEFAULT_SIZE : size;
    d.Thickness = thickness < 0 ? FONT_DEFAULT_THICKNESS : thickness;
    d.EdgeSize = edgeSize < 0 ? FONT_DEFAULT_EDGE : edgeSize;
    d.Italic = italic;
    StoreDefaultName(name, charSet);
    // With all values stored first, one refresh covers them together.
    if (FontSystem.Started) {
        DefaultFont_Refresh();
        return 0;
    }
    d.GivenName = d.GivenType = d.GivenSize = d.GivenThickness = d.GivenCharSet = d.GivenEdgeSize = d.GivenItalic = 1;
    return 0;
}

// ---- Font names -------------------------------------------------------------

int FontName_EnumToBuffer(char16_t* names, int max, int japaneseOnly, int perCharSet, int charSet,
                          const char16_t* face, int checkOnly) {
    FONT_ENUM_REQUEST request{};
    // A check needs no names, so it passes neither buffer nor limit. A listing by character set
    // overrides japaneseOnly.
    request.Names = checkOnly ? nullptr : names;
    request.Max = checkOnly ? 0 : max;
    request.JapaneseOnly = perCharSet ? 0 : japaneseOnly;
    request.Filter = face;
    if (FontPlatform_EnumFontNames(&request, perCharSet, charSet) != 0) return -1;
    if (checkOnly) return request.Found || request.Count > 0 ? 1 : 0;
    if (names != nullptr || request.Count == 0) return request.Count;
    // Without a buffer the listings were counted, and a family is listed
    // once per character set: the distinct names are collected to be
    // counted, into room for every listing.
    std::vector<char16_t> collected(size_t(request.Count) * FONT_ENUM_NAME_UNITS);
    const int listings = request.Count;
    // Starts again from a cleared request, so the counts of the first pass don't carry over.
    request = FONT_ENUM_REQUEST{};
    request.Names = collected.data();
    // Never more than the room collected, even if the second listing turns up more names. With 40
    // listings, max 10 gives 10, while max 0 or 100 gives 40.
    request.Max = max > 0 && max < listings ? max : listings;
    request.JapaneseOnly = perCharSet ? 0 : japaneseOnly;
    request.Filter = face;
    if (FontPlatform_EnumFontNames(&request, perCharSet, charSet) != 0) return -1;
    return request.Count;
}

int FontName_EnumForHandle(char16_t* names, int max, const char16_t* face, int charSet) {
    return FontName_EnumToBuffer(names, max, 0, 1, charSet, face, 0);
}

int FontName_ExistsChar(const char* name, int charSet) {
    char16_t stack[FONT_STACK_NAME_UNITS];
    char16_t* heap = nullptr;
    const char16_t* wide = NarrowNameToWide(name, stack, sizeof stack, &heap);
    if (wide == nullptr) return -1;
    // A negative character set means any: the listing then isn't made per set, and 0 is passed in
    // its place. The result is 1 or 0, or -1 on failure.
    const int result = FontName_EnumToBuffer(nullptr, 0, 0, charSet >= 0, charSet < 0 ? 0 : charSet, wide, 1);
    Memory_Free(heap);
    return result;
}

namespace {

// The names of FontName_EnumToBuffer in the narrow format, FONT_NAME_NARROW_BYTES
// each: gathered wide (as many as there are, when `max` sets no limit) and
// converted one by one.
int FontName_NarrowNames(char* names, int max, int japaneseOnly, int perCharSet, int charSet, const char16_t* face) {
    int count = FontName_EnumToBuffer(nullptr, 0, japaneseOnly, perCharSet, charSet, face, 0);
    if (count <= 0) return count;
    // The caller's buffer needs FONT_NAME_NARROW_BYTES for each name returned. Without a positive
    // max that means room for all of them.
    if (max > 0 && count > max) count = max;
    const size_t bytes = size_t(count) * FONT_ENUM_NAME_UNITS * sizeof(char16_t);
    auto* wide = static_cast<char16_t*>(Memory_Alloc(bytes, __FILE__, __LINE__));
    if (wide == nullptr) return -1;
    std::memset(wide, 0, bytes);
    count = FontName_EnumToBuffer(wide, count, japaneseOnly, perCharSet, charSet, face, 0);
    // If the second listing fails, count is -1: the loop is skipped, the buffer still freed and -1
    // returned.
    for (int i = 0; i < count; ++i) {
        char* narrow = names + size_t(i) * FONT_NAME_NARROW_BYTES;
        String_Convert(wide + size_t(i) * FONT_ENUM_NAME_UNITS, -1, DefaultWideFormat, narrow, FONT_NAME_NARROW_BYTES,
                       DefaultCharFormat);
    }
    Memory_Free(wide);
    return count;
}

}  // namespace

int FontName_Exists(char* names, int max, int japaneseOnly, int perCharSet, int charSet, const char* face,
                    int checkOnly) {
    char16_t stack[FONT_STACK_NAME_UNITS];
    char16_t* heap = nullptr;
    const char16_t* wide = nullptr;
    // A null face means no filter, while a face that can't be converted is an error.
    if (face != nullptr && (wide = NarrowNameToWide(face, stack, sizeof stack, &heap)) == nullptr) return -1;
    int result = 0;
    // Only a real listing into a buffer needs the narrow conversion; checks and counts go straight
    // to the wide version.
    if (checkOnly || names == nullptr) {
        result = FontName_EnumToBuffer(nullptr, max, japaneseOnly, perCharSet, charSet, wide, checkOnly);
    } else {
        result = FontName_NarrowNames(names, max, japaneseOnly, perCharSet, charSet, wide);
    }
    Memory_Free(heap);
    return result;
}

// Read only in Font_CreateCore, which then fails with -1. Fonts that already exist are not
// touched.
void Font_SetPlatformFontsDisabled(int disabled) { FontSystem.PlatformFontsDisabled = disabled != 0; }
int Font_GetPlatformFontsDisabled() { return FontSystem.PlatformFontsDisabled; }

}  // namespace Tovix
