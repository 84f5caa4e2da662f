/*
 * Routes Windows calls through a table of entry points filled at run time, so that callers can
 * pass wide text even on a system where only the ANSI entries work. A wrapper first makes sure the
 * table is loaded, then calls the wide entry, or narrows its arguments, calls the ANSI entry and
 * widens what comes back. One probe at load time makes that choice for the whole table, and
 * releasing the libraries clears it again. Lower-casing, comparing, copying and measuring text are
 * done here without a system call. COM objects can be created through a main-thread request, and
 * Media Foundation is started and stopped through a small state machine that must be shut down
 * before its library is freed.
 */
#include "TvWinAPI.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "TvASyncLoad.h"
#include "TvChar.h"
#include "TvMemory.h"

namespace Tovix {

// Modules and Entries below hold the addresses of this object's fields, so loading and releasing
// write straight into it, and wrappers read the pointers afresh at each call.
WINAPI_TABLE WinAPI;

namespace {

// The values follow the order of the module list. Modules is generated from the same list, so an
// id is also the index of its slot, which WinAPI_Release relies on when it writes Modules[id].
enum ModuleId {
#define TV_MODULE_ID(id, file, skip) Module_##id,
    TV_WINAPI_MODULES(TV_MODULE_ID)
#undef TV_MODULE_ID
};

// One library to load: the handle field it fills, and what to do when it is missing. With
// SkipLookupsWhenMissing set, its entries are left untouched; otherwise they are set to null one
// by one.
struct ModuleSlot {
    ModuleId Id;
    const char* File;
    bool SkipLookupsWhenMissing;
    HMODULE* Handle;
};

const ModuleSlot Modules[] = {
#define TV_MODULE_SLOT(id, file, skip) {Module_##id, file, skip != 0, &WinAPI.id##Module},
    TV_WINAPI_MODULES(TV_MODULE_SLOT)
#undef TV_MODULE_SLOT
};

// Ties an exported name to the table field that receives its address. The field is kept as void*
// because its real function pointer type differs from entry to entry.
struct EntrySlot {
    ModuleId Module;
    const char* Name;
    void* Slot;  // the table field, a function pointer
};

const EntrySlot Entries[] = {
#define TV_ENTRY_SLOT(module, name) {Module_##module, #name, &WinAPI.name##Func},
    TV_WINAPI_ENTRIES(TV_ENTRY_SLOT)
#undef TV_ENTRY_SLOT
};

// Copies the bits of the address instead of assigning through a cast pointer, since the field
// behind Slot has a function pointer type that is unknown here. The assertion guards the
// assumption that both pointers have one size.
void StoreEntry(const EntrySlot& entry, FARPROC address) {
    static_assert(sizeof(FARPROC) == sizeof(void*));
    std::memcpy(entry.Slot, &address, sizeof address);
}

// Fills the fields of one module, or clears them when the handle is null. An entry the library
// does not export becomes null as well, which is why wrappers test the pointer before they call
// it.
void LookUpEntries(ModuleId module, HMODULE handle) {
    for (const EntrySlot& entry : Entries) {
        if (entry.Module == module) StoreEntry(entry, handle ? GetProcAddress(handle, entry.Name) : nullptr);
    }
}

// The order in which the libraries are freed at the end.
const ModuleId ReleaseOrder[] = {
    Module_Wininet, Module_Dwmapi, Module_Winmm, Module_Kernel32, Module_Ole32, Module_OleAut32, Module_Comctl32,
    Module_Ole32Second, Module_User32, Module_Gdi32, Module_Advapi32, Module_Shell32, Module_Ntdll,
    Module_Mfplat, Module_Mfreadwrite, Module_Propsys, Module_Usp10, Module_Shcore, Module_Ws2_32,
    Module_Imm32,
};
// Compares the counts only. A module added to the list but not to the release order stops the
// build, while one named twice in place of another would still compile and leave a library loaded.
static_assert(sizeof ReleaseOrder / sizeof ReleaseOrder[0] == sizeof Modules / sizeof Modules[0]);

const char WinAPISourcePath[] = "Source/Library/Main/Windows/TvWinAPI";

// A format of zero means none was chosen yet. This has to run before any length or conversion that
// names a default format, because both depend on it.
void EnsureFormats() {
    if (DefaultCharFormat == 0) CharCode_SetDefaultFormats();
}

// Bytes for the ANSI side: on the stack up to 512 bytes, else from the
// library allocator.
class NarrowBuffer {
public:
    // The line comes from the wrapper that asked, so an allocation is recorded under that wrapper
    // and not under this class. The first byte is cleared so that a buffer the system never writes
    // to reads as an empty text.
    NarrowBuffer(size_t bytes, int line) : size_(bytes) {
        data_ = bytes <= sizeof stack_ ? stack_ : static_cast<char*>(Memory_Alloc(bytes, WinAPISourcePath, line));
        if (data_ != nullptr && bytes > 0) data_[0] = 0;
    }
    ~NarrowBuffer() {
        // Only a block from Memory_Alloc may be freed. When that allocation failed, data_ is null
        // and this passes null on to Memory_Free.
        if (data_ != stack_) Memory_Free(data_);
    }
    // A copy would take over data_, which may point into the stack_ array of the object it was
    // copied from, or would free the same heap block twice.
    NarrowBuffer(const NarrowBuffer&) = delete;
    NarrowBuffer& operator=(const NarrowBuffer&) = delete;
    bool Failed() const { return data_ == nullptr; }
    char* Get() const { return data_; }
    size_t Size() const { return size_; }

private:
    // Aligned for any ordinary type because the device-mode argument below constructs a DEVMODEA
    // in this storage.
    alignas(std::max_align_t) char stack_[512];
    char* data_;
    size_t size_;
};

// A wide text converted to the narrow code format for an ANSI entry. A count
// below zero means "up to the terminator". Null, atoms and resource ids are
// no texts and pass as they are.
class NarrowText {
public:
    NarrowText(LPCWSTR text, int line) : NarrowText(text, -1, line) {}
    NarrowText(LPCWSTR text, int count, int line)
        : buffer_(IS_INTRESOURCE(text) ? 0 : BytesFor(text, count), line) {
        // IS_INTRESOURCE holds for pointer values below 0x10000, null included. The buffer was
        // then asked for with 0 bytes, so it cannot fail, and the value itself is passed on with a
        // Length() of 0.
        if (IS_INTRESOURCE(text)) {
            text_ = reinterpret_cast<LPCSTR>(text);
        } else if (!buffer_.Failed()) {
            const int written = String_Convert(text, count, DefaultWideFormat, buffer_.Get(), buffer_.Size(),
                                               DefaultCharFormat);
            // The conversion's result counts the terminator, so one narrow unit is taken off. With
            // a one-byte narrow format, a result of 6 gives a length of 5.
            length_ = written - CharCode_GetUnitSize(DefaultCharFormat);
            text_ = buffer_.Get();
        }
    }
    bool Failed() const { return buffer_.Failed(); }
    LPCSTR Get() const { return text_; }
    // Narrow units before the terminator.
    int Length() const { return length_; }
    // Input has nothing to return, but CallNarrowed calls Back() on every argument it holds, so
    // the method has to exist.
    void Back() {}

private:
    static size_t BytesFor(LPCWSTR text, int count) {
        EnsureFormats();
        // Six bytes for each wide unit plus 16 spare, which also covers the terminator. A text of
        // 82 units asks for 508 bytes and stays on the stack, while 83 units ask for 514 and go to
        // the allocator.
        return size_t(count < 0 ? String_Length(DefaultWideFormat, text) : count) * 6 + 16;
    }

    NarrowBuffer buffer_;
    LPCSTR text_ = nullptr;
    int length_ = 0;
};

// Converts a narrow result back into the caller's wide buffer of units.
void WidenInto(LPCSTR text, LPWSTR buffer, size_t units) {
    EnsureFormats();
    String_Convert(text, -1, DefaultCharFormat, buffer, units * sizeof(WCHAR), DefaultWideFormat);
}

// Units a narrow text takes once widened, terminator included.
DWORD WideUnits(LPCSTR text) {
    EnsureFormats();
    // With a null buffer the conversion only measures. Its result is in bytes, hence the division
    // by the size of a wide unit.
    return DWORD(String_Convert(text, -1, DefaultCharFormat, nullptr, 0, DefaultWideFormat)) / sizeof(WCHAR);
}

// Hands a narrow result back the way the wide entries count it: the length
// without the terminator when it fits, else the units needed with it.
DWORD WidenResult(LPCSTR text, LPWSTR buffer, DWORD units) {
    // A path of 8 characters needs 9 units. Given 9 or more, the buffer is filled and 8 is
    // returned; given 8, or no buffer at all, nothing is written and 9 is returned. A caller can
    // therefore detect a short buffer by a result larger than its size.
    const DWORD needed = WideUnits(text);
    if (buffer == nullptr || needed > units) return needed;
    WidenInto(text, buffer, units);
    return needed - 1;
}

// Fixed-size text fields of the records, each way; the narrow ones are CHAR
// or BYTE.
template <size_t From, typename Narrow, size_t To>
void NarrowField(const WCHAR (&from)[From], Narrow (&to)[To]) {
    static_assert(sizeof(Narrow) == 1);
    // The source count is the size of the whole field instead of -1, so the conversion does not
    // depend on finding a terminator. The destination size is in bytes, which for one-byte
    // elements equals To; WidenField has to multiply by the size of a WCHAR.
    String_Convert(from, int(From), DefaultWideFormat, to, To, DefaultCharFormat);
}

template <typename Narrow, size_t From, size_t To>
void WidenField(const Narrow (&from)[From], WCHAR (&to)[To]) {
    static_assert(sizeof(Narrow) == 1);
    String_Convert(from, int(From), DefaultCharFormat, to, To * sizeof(WCHAR), DefaultWideFormat);
}

WCHAR WidenChar(BYTE character) {
    const uint32_t code = CharCode_Convert(character, DefaultCharFormat, DefaultWideFormat);
    // Until the code-page tables are in, a byte without a mapping keeps its value.
    return WCHAR(code != 0 ? code : character);
}

// Copies a run of fields between two records whose layouts differ only
// elsewhere.
template <typename From, typename To>
void CopyRun(const From& from, size_t fromOffset, To* to, size_t toOffset, size_t bytes) {
    // Offsets and size are plain bytes and nothing is checked here. Callers prove with static
    // assertions, or with a computed bound, that the run lies inside both records.
    std::memcpy(reinterpret_cast<char*>(to) + toOffset, reinterpret_cast<const char*>(&from) + fromOffset, bytes);
}

// The device-mode records differ only in their two names: the runs between
// and after them are copied as far as both records' dmSize reach.
template <typename From, typename To>
void ConvertDevMode(const From& from, To* to, size_t toSize) {
    // The first run goes from dmSpecVersion up to dmFormName, the tail from dmLogPixels to the
    // end. The assertions stop the build if either stretch ever differs in size between the two
    // layouts, as a raw copy would then shift every later field.
    constexpr size_t fromRun = offsetof(From, dmSpecVersion), toRun = offsetof(To, dmSpecVersion);
    constexpr size_t fromTail = offsetof(From, dmLogPixels), toTail = offsetof(To, dmLogPixels);
    static_assert(offsetof(From, dmFormName) - fromRun == offsetof(To, dmFormName) - toRun);
    static_assert(sizeof(From) - fromTail == sizeof(To) - toTail);
    CopyRun(from, fromRun, to, toRun, offsetof(From, dmFormName) - fromRun);
    // A dmSize that ends before the tail gives 0 here instead of wrapping round in the unsigned
    // subtraction. For a wide record of 220 bytes the tail starts at 166, leaving 54 bytes; an
    // older one of 188 bytes leaves 22.
    const size_t fromTailBytes = from.dmSize > fromTail ? from.dmSize - fromTail : 0;
    const size_t toTailBytes = toSize > toTail ? toSize - toTail : 0;
    const size_t tail = std::min({fromTailBytes, toTailBytes, sizeof(From) - fromTail});
    CopyRun(from, fromTail, to, toTail, tail);
    // The first run also copied the source's dmSize, which describes the other layout, so it must
    // be replaced last. In the narrow record the tail starts at 102, so 54 copied bytes give 156
    // and 22 give 124.
    to->dmSize = WORD(toTail + tail);
}

void ToNarrow(const DEVMODEW& from, DEVMODEA* to) {
    ConvertDevMode(from, to, sizeof *to);
    NarrowField(from.dmDeviceName, to->dmDeviceName);
    NarrowField(from.dmFormName, to->dmFormName);
}

void ToWide(const DEVMODEA& from, DEVMODEW* to) {
    // The caller's dmSize is read as an argument before the copy overwrites it. It limits how much
    // of the tail is written, so callers must set it before they ask for a mode.
    ConvertDevMode(from, to, to->dmSize);
    WidenField(from.dmDeviceName, to->dmDeviceName);
    WidenField(from.dmFormName, to->dmFormName);
}

void ToWide(const WIN32_FIND_DATAA& from, WIN32_FIND_DATAW* to) {
    // Up to the file name both records hold the same attributes, times and sizes, so one copy
    // covers them. Only the two names change width.
    static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(WIN32_FIND_DATAW, cFileName));
    CopyRun(from, 0, to, 0, offsetof(WIN32_FIND_DATAA, cFileName));
    WidenField(from.cFileName, to->cFileName);
    WidenField(from.cAlternateFileName, to->cAlternateFileName);
}

void ToWide(const DISPLAY_DEVICEA& from, DISPLAY_DEVICEW* to) {
    WidenField(from.DeviceName, to->DeviceName);
    WidenField(from.DeviceString, to->DeviceString);
    to->StateFlags = from.StateFlags;
    WidenField(from.DeviceID, to->DeviceID);
    WidenField(from.DeviceKey, to->DeviceKey);
}

// The version records: numbers before and after the service-pack text.
template <typename From, typename To>
void ConvertVersion(const From& from, To* to, bool extended) {
    // The numbers are copied from dwMajorVersion on, which leaves the size field before them as
    // the receiving record had it. That matters because the two records have different sizes.
    static_assert(offsetof(From, szCSDVersion) == offsetof(To, szCSDVersion));
    constexpr size_t numbers = offsetof(From, szCSDVersion) - offsetof(From, dwMajorVersion);
    CopyRun(from, offsetof(From, dwMajorVersion), to, offsetof(To, dwMajorVersion), numbers);
    // A plain version record ends after the service-pack text, so the fields behind it may be
    // touched only when both sides are the extended form. They sit at different offsets because
    // the text before them is twice as wide in one record, but take 8 bytes in both.
    if (extended) {
        constexpr size_t tail = sizeof(OSVERSIONINFOEXW) - offsetof(OSVERSIONINFOEXW, wServicePackMajor);
        CopyRun(from, offsetof(From, wServicePackMajor), to, offsetof(To, wServicePackMajor), tail);
    }
}

void ToWide(const TEXTMETRICA& from, TEXTMETRICW* to) {
    static_assert(offsetof(TEXTMETRICA, tmFirstChar) == offsetof(TEXTMETRICW, tmFirstChar));
    CopyRun(from, 0, to, 0, offsetof(TEXTMETRICA, tmFirstChar));
    // These four are a BYTE in the ANSI record and a WCHAR in the wide one. From here on the
    // layouts no longer match, and the remaining fields are assigned one at a time.
    to->tmFirstChar = WidenChar(from.tmFirstChar);
    to->tmLastChar = WidenChar(from.tmLastChar);
    to->tmDefaultChar = WidenChar(from.tmDefaultChar);
    to->tmBreakChar = WidenChar(from.tmBreakChar);
    to->tmItalic = from.tmItalic;
    to->tmUnderlined = from.tmUnderlined;
    to->tmStruckOut = from.tmStruckOut;
    to->tmPitchAndFamily = from.tmPitchAndFamily;
    to->tmCharSet = from.tmCharSet;
}

// One argument of a wrapper as the ANSI entry takes it: made at the call,
// read by Get(), and Back() hands results to the caller's argument after a
// successful call. Anything that is no text or record passes as it is.
template <typename T>
class AnsiArg {
public:
    // The unused second parameter gives every form of this class the same constructor, so
    // CallEitherBy can build any argument from a value and a line.
    AnsiArg(T value, int) : value_(value) {}
    bool Failed() const { return false; }
    T Get() const { return value_; }
    void Back() {}

private:
    T value_;
};

// Selected by the exact argument type. An LPWSTR, which a wrapper uses for an output buffer, does
// not match and goes through the general form unconverted.
template <>
class AnsiArg<LPCWSTR> : public NarrowText {
public:
    AnsiArg(LPCWSTR text, int line) : NarrowText(text, line) {}
};

// A record the ANSI entry fills (made zeroed, or by Prepare), widened back
// into the caller's one.
template <typename Wide, typename Narrow>
class RecordBack {
public:
    RecordBack(Wide* wide, int) : wide_(wide) {}
    bool Failed() const { return false; }
    Narrow* Get() { return &narrow_; }
    // Runs after a successful call only, so the caller's record stays unchanged when the entry
    // reports failure.
    void Back() { ToWide(narrow_, wide_); }

protected:
    Wide* wide_;
    Narrow narrow_{};
};

template <>
class AnsiArg<LPWIN32_FIND_DATAW> : public RecordBack<WIN32_FIND_DATAW, WIN32_FIND_DATAA> {
    using RecordBack::RecordBack;
};

template <>
class AnsiArg<LPTEXTMETRICW> : public RecordBack<TEXTMETRICW, TEXTMETRICA> {
    using RecordBack::RecordBack;
};

template <>
class AnsiArg<PDISPLAY_DEVICEW> : public RecordBack<DISPLAY_DEVICEW, DISPLAY_DEVICEA> {
public:
    // The system reads cb to learn which version of the record it may fill, so the narrow record
    // has to carry its own size and not the caller's.
    AnsiArg(PDISPLAY_DEVICEW device, int line) : RecordBack(device, line) { narrow_.cb = sizeof narrow_; }
};

template <>
class AnsiArg<DEVMODEW*> : public RecordBack<DEVMODEW, DEVMODEA> {
public:
    // The entry expects dmSize to be set on the way in. The caller's own dmSize is used later,
    // when ToWide decides how much of the tail fits.
    AnsiArg(DEVMODEW* mode, int line) : RecordBack(mode, line) { narrow_.dmSize = sizeof narrow_; }
};

template <>
class AnsiArg<LPOSVERSIONINFOW> {
public:
    AnsiArg(LPOSVERSIONINFOW info, int)
        : wide_(info), extended_(info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOEXW)) {
        narrow_.dwOSVersionInfoSize = extended_ ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
    }
    bool Failed() const { return false; }
    // OSVERSIONINFOEXA starts with the same fields as OSVERSIONINFOA, so one extended record
    // serves both cases and its size field says which one the entry may fill.
    LPOSVERSIONINFOA Get() { return reinterpret_cast<LPOSVERSIONINFOA>(&narrow_); }
    void Back() {
        // The cast to the extended type is used for its offsets. Fields past the plain record are
        // written only when extended_ is set, so a short record from the caller is not overrun.
        ConvertVersion(narrow_, reinterpret_cast<LPOSVERSIONINFOEXW>(wide_), extended_);
        WidenField(narrow_.szCSDVersion, wide_->szCSDVersion);
    }

private:
    LPOSVERSIONINFOW wide_;
    bool extended_;
    OSVERSIONINFOEXA narrow_{};
};

template <>
class AnsiArg<LPOSVERSIONINFOEXW> {
public:
    // Here the record is a question to the system, not an answer: everything is converted on the
    // way in and Back() returns nothing.
    AnsiArg(LPOSVERSIONINFOEXW info, int) {
        narrow_.dwOSVersionInfoSize = sizeof narrow_;
        ConvertVersion(*info, &narrow_, true);
        NarrowField(info->szCSDVersion, narrow_.szCSDVersion);
    }
    bool Failed() const { return false; }
    LPOSVERSIONINFOEXA Get() { return &narrow_; }
    void Back() {}

private:
    OSVERSIONINFOEXA narrow_{};
};

// A device mode going in, with the driver's private bytes that follow it.
template <>
class AnsiArg<const DEVMODEW*> {
public:
    // Room for a full narrow record plus the driver's bytes. A null mode asks for 0 bytes, which
    // cannot fail, and Get() then hands null to the entry.
    AnsiArg(const DEVMODEW* mode, int line) : record_(mode ? sizeof(DEVMODEA) + mode->dmDriverExtra : 0, line) {
        if (mode == nullptr || record_.Failed()) return;
        narrow_ = new (record_.Get()) DEVMODEA{};
        ToNarrow(*mode, narrow_);
        // The private bytes start where dmSize says the public part ends, and that differs between
        // the records. With the full sizes they move from offset 220 to offset 156. This must
        // follow ToNarrow, which sets the narrow dmSize.
        CopyRun(*mode, mode->dmSize, narrow_, narrow_->dmSize, mode->dmDriverExtra);
    }
    bool Failed() const { return record_.Failed(); }
    const DEVMODEA* Get() const { return narrow_; }
    void Back() {}

private:
    NarrowBuffer record_;
    DEVMODEA* narrow_ = nullptr;
};

template <>
class AnsiArg<const WNDCLASSEXW*> {
public:
    // Both texts may be an atom or a resource id, which NarrowText leaves as they are. The records
    // have equal sizes, so everything is copied at once and then the two text pointers are
    // replaced; those point into members that live as long as this argument.
    AnsiArg(const WNDCLASSEXW* windowClass, int line)
        : menuName_(windowClass->lpszMenuName, line), className_(windowClass->lpszClassName, line) {
        static_assert(sizeof(WNDCLASSEXA) == sizeof(WNDCLASSEXW));
        std::memcpy(&narrow_, windowClass, sizeof narrow_);
        narrow_.cbSize = sizeof narrow_;
        narrow_.lpszMenuName = menuName_.Get();
        narrow_.lpszClassName = className_.Get();
    }
    bool Failed() const { return menuName_.Failed() || className_.Failed(); }
    const WNDCLASSEXA* Get() const { return &narrow_; }
    void Back() {}

private:
    NarrowText menuName_;
    NarrowText className_;
    WNDCLASSEXA narrow_;
};

// The monitor's device name comes back only in the extended record.
template <>
class AnsiArg<LPMONITORINFO> {
public:
    AnsiArg(LPMONITORINFO info, int) : wide_(info), extended_(info->cbSize >= sizeof(MONITORINFOEXW)) {
        narrow_.cbSize = sizeof narrow_;
    }
    bool Failed() const { return false; }
    // A plain MONITORINFO contains no text, so the caller's own record is handed to the entry and
    // Back() has nothing to do.
    LPMONITORINFO Get() { return extended_ ? &narrow_ : wide_; }
    void Back() {
        if (!extended_) return;
        wide_->rcMonitor = narrow_.rcMonitor;
        wide_->rcWork = narrow_.rcWork;
        wide_->dwFlags = narrow_.dwFlags;
        WidenField(narrow_.szDevice, static_cast<LPMONITORINFOEXW>(wide_)->szDevice);
    }

private:
    LPMONITORINFO wide_;
    bool extended_;
    MONITORINFOEXA narrow_{};
};

// A menu item whose text, when asked for into the caller's buffer, is read
// into a narrow one of the same capacity and widened back.
template <>
class AnsiArg<LPMENUITEMINFOW> {
public:
    // size_ limits the copies both ways to what the caller's cbSize covers. The text buffer gets
    // six bytes for each unit of the caller's plus 16, so room for 80 units becomes 496 bytes. The
    // members are initialised in the order of their declaration, so wantsText_ must stay ahead of
    // text_.
    AnsiArg(LPMENUITEMINFOW info, int line)
        : wide_(info),
          size_(std::min<size_t>(info->cbSize, sizeof narrow_)),
          wantsText_(info->dwTypeData != nullptr && (info->fMask & (MIIM_STRING | MIIM_TYPE)) != 0),
          text_(wantsText_ ? size_t(info->cch) * 6 + 16 : 0, line) {
        std::memcpy(&narrow_, info, size_);
        if (!wantsText_) return;
        narrow_.dwTypeData = text_.Get();
        narrow_.cch = UINT(text_.Size());
    }
    bool Failed() const { return text_.Failed(); }
    LPMENUITEMINFOA Get() { return &narrow_; }
    void Back() {
        // Both values are saved first because the copy below overwrites them with the narrow
        // buffer's address and count, and the caller must not be left with a pointer into this
        // temporary.
        const LPWSTR callerText = wide_->dwTypeData;
        const UINT callerUnits = wide_->cch;
        std::memcpy(wide_, &narrow_, size_);
        // Else dwTypeData holds the item's bitmap or data, as it came back.
        if (!wantsText_ || narrow_.dwTypeData != text_.Get()) return;
        wide_->dwTypeData = callerText;
        WidenInto(text_.Get(), callerText, callerUnits);
        // The system reports the length of the narrow text, which may differ from the wide one, so
        // it is counted again after widening. With no room at all the buffer is not read.
        wide_->cch = callerUnits ? UINT(String_Length(DefaultWideFormat, callerText)) : 0;
    }

private:
    LPMENUITEMINFOW wide_;
    size_t size_;
    bool wantsText_;
    NarrowBuffer text_;
    MENUITEMINFOA narrow_{};
};

// Calls the entry only when every argument could be converted, and hands results back only when
// the call did not return the failure value. The converted arguments are temporaries of the
// caller's expression, so their buffers stay alive until this returns.
template <typename Result, typename Call, typename... Held>
Result CallNarrowed(Result failure, Call& call, Held&&... held) {
    if ((held.Failed() || ...)) return failure;
    const Result result = call(held.Get()...);
    if (result != failure) (held.Back(), ...);
    return result;
}

template <typename Wide, typename... Args>
using WideResult = std::invoke_result_t<Wide, Args...>;

// Every wrapper's shape: the wide entry with the arguments as they are when
// the wide entries work; else narrowCall with each argument as its ANSI
// entry takes it, and results handed back. The failure value when the chosen
// entry is missing or a conversion buffer cannot be had. The entries come as
// references into the table, which may only be loaded here.
template <typename Wide, typename Ansi, typename Call, typename... Args>
WideResult<Wide, Args...> CallEitherBy(const Wide& wide, const Ansi& ansi, WideResult<Wide, Args...> failure,
                                       int line, Call narrowCall, Args... args) {
    // The load has to come before the first look at wide or ansi. Passed by value, they would have
    // been read from the table while it was still empty.
    WinAPI_EnsureLoaded();
    if (WinAPI.WideUsable) return wide ? wide(args...) : failure;
    if (!ansi) return failure;
    // Must precede the construction of the arguments, which convert their texts at once. AnsiArg
    // is chosen by the deduced type, so const DEVMODEW* converts a mode going in and DEVMODEW* one
    // coming back.
    EnsureFormats();
    return CallNarrowed(failure, narrowCall, AnsiArg<Args>(args, line)...);
}

template <typename Wide, typename Ansi, typename... Args>
WideResult<Wide, Args...> CallEither(const Wide& wide, const Ansi& ansi, WideResult<Wide, Args...> failure,
                                     int line, Args... args) {
    // Wraps the entry in a callable so that wrappers without special handling can share
    // CallEitherBy. It keeps a reference to the table field, which has been loaded by the time the
    // lambda runs.
    auto call = [&ansi](auto... narrow) { return ansi(narrow...); };
    return CallEitherBy(wide, ansi, failure, line, call, args...);
}

template <typename T>
T SameBits(T value) {
    return value;
}

// Preferred over the template for an LPCWSTR. It changes only the pointer's type, so it suits a
// resource id, as the cursor and icon wrappers take; the characters of a real name would not be
// converted.
LPCSTR SameBits(LPCWSTR value) { return reinterpret_cast<LPCSTR>(value); }

// The wide or the ANSI entry with the same arguments, nothing converted.
template <typename Wide, typename Ansi, typename... Args>
WideResult<Wide, Args...> CallSame(const Wide& wide, const Ansi& ansi, WideResult<Wide, Args...> failure,
                                   Args... args) {
    WinAPI_EnsureLoaded();
    if (WinAPI.WideUsable) return wide ? wide(args...) : failure;
    return ansi ? ansi(SameBits(args)...) : failure;
}

// For calls that have no ANSI route here. The wide entry is used even when the probe found the
// wide entries unusable, and the failure value is returned when it is missing.
template <typename Wide, typename... Args>
WideResult<Wide, Args...> CallWide(const Wide& wide, WideResult<Wide, Args...> failure, Args... args) {
    WinAPI_EnsureLoaded();
    return wide ? wide(args...) : failure;
}

// An ANSI entry that writes a path of at most MAX_PATH bytes, handed back
// counted the way the wide entries count.
template <typename Entry>
DWORD PathBack(Entry entry, DWORD units, LPWSTR buffer) {
    char narrow[MAX_PATH * 6];
    const DWORD result = entry(DWORD(sizeof narrow), narrow);
    // A result as large as the buffer or larger means the path did not fit and narrow holds
    // nothing usable, so it counts as a failure like 0 does.
    if (result == 0 || result >= sizeof narrow) return 0;
    return WidenResult(narrow, buffer, units);
}

// A counted text for an ANSI entry, which counts narrow units.
template <typename Wide, typename Ansi, typename Call>
BOOL CallCounted(const Wide& wide, const Ansi& ansi, LPCWSTR text, int count, int line, Call call) {
    WinAPI_EnsureLoaded();
    if (WinAPI.WideUsable) return wide ? call(wide, text, count) : FALSE;
    NarrowText narrow(text, count, line);
    if (narrow.Failed() || !ansi) return FALSE;
    // The entry must be given the converted length. If the narrow format is UTF-8, one accented
    // letter is one wide unit but two narrow ones, and the original count would cut the text
    // short.
    return call(ansi, narrow.Get(), narrow.Length());
}

// ---------------------------------------------------------------------------
// The library's own text functions.

char16_t LowerLatinExtendedA(char16_t c) {
    // In this block upper and lower case alternate, with the capital on even codes in some
    // stretches and on odd codes in others: 0x100 becomes 0x101, and 0x139 becomes 0x13A. 0x178
    // has its small letter outside the block. 0x130, 0x138, 0x149 and 0x17F have no neighbour to
    // map to and stay as they are.
    if (c == 0x178) return 0xFF;
    const bool upperEven = (c < 0x138 && c != 0x130) || (c >= 0x14A && c < 0x178);
    const bool upperOdd = (c >= 0x139 && c < 0x149) || (c >= 0x179 && c < 0x17F);
    return (upperEven && c % 2 == 0) || (upperOdd && c % 2 == 1) ? c + 1 : c;
}

char16_t LowerGreek(char16_t c) {
    // The main alphabet lies 0x20 below its small letters, with 0x3A2 left alone as an unassigned
    // code. The accented capitals need offsets of their own: 0x388 becomes 0x3AD and 0x38E becomes
    // 0x3CD.
    if (c >= 0x391 && c <= 0x3AB) return c != 0x3A2 ? c + 0x20 : c;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c == 0x37F) return 0x3F3;
    if (c == 0x3CF) return 0x3D7;
    if (c == 0x3F9) return 0x3F2;
    if (c >= 0x3FD) return c - 0x82;
    // The order of the tests matters: everything from 0x3FD up has already returned, so only the
    // scattered capitals that are directly followed by their small letter are left.
    const bool upperEven = c == 0x370 || c == 0x372 || c == 0x376 || (c >= 0x3D8 && c < 0x3F0);
    return (upperEven && c % 2 == 0) || c == 0x3F7 || c == 0x3FA ? c + 1 : c;
}

char16_t LowerCyrillic(char16_t c) {
    // The caller guarantees a code from 0x400 to 0x52F, so each test needs only an upper bound.
    // 0x401 becomes 0x451 and 0x410 becomes 0x430.
    if (c < 0x410) return c + 0x50;
    if (c < 0x430) return c + 0x20;
    if (c == 0x4C0) return 0x4CF;
    // The codes from 0x482 to 0x489 fall between the two even stretches because they are signs,
    // not letters. After 0x4C0 the capitals sit on odd codes up to 0x4CD, then on even ones again
    // from 0x4D0.
    const bool upperEven = (c >= 0x460 && c < 0x482) || (c >= 0x48A && c < 0x4C0) || c >= 0x4D0;
    const bool upperOdd = c >= 0x4C1 && c < 0x4CF;
    return (upperEven && c % 2 == 0) || (upperOdd && c % 2 == 1) ? c + 1 : c;
}

// The one-to-one lower-case mappings of the scripts a game's texts use.
char16_t LowerCase(char16_t c) {
    // 0xD7 is the multiplication sign in the middle of the Latin-1 capitals and has no case.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) return LowerLatinExtendedA(c);
    if (c >= 0x370 && c <= 0x3FF) return LowerGreek(c);
    if (c >= 0x400 && c <= 0x52F) return LowerCyrillic(c);
    if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
    return c;
}

// The system's word sort for ASCII: white space and symbols in this order,
// then digits, then letters regardless of case. Hyphen, apostrophe and the
// other control characters count only between texts that are otherwise equal.
const char SymbolOrder[] = " \t\n\v\f\r!\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";

bool IsIgnorable(char16_t c) {
    return c < '\t' || (c > '\r' && c < ' ') || c == 0x7F || c == '-' || c == '\'';
}
bool IsSorted(char16_t c) { return !IsIgnorable(c); }
bool IsAny(char16_t) { return true; }

int PrimaryWeight(char16_t c) {
    c = LowerCase(c);
    // The weights form separate bands: symbols from 0 to 35 by their place in SymbolOrder, digits
    // from 0x40, letters from 0x60, and everything outside ASCII above 0x100 by its lower-case
    // code. 'B' and 'b' both weigh 0x61, so case does not count here.
    if (c >= 0x80) return 0x100 + c;
    if (c >= '0' && c <= '9') return 0x40 + (c - '0');
    if (c >= 'a' && c <= 'z') return 0x60 + (c - 'a');
    const char* symbol = std::strchr(SymbolOrder, int(c));
    return symbol ? int(symbol - SymbolOrder) : c;
}

// A capital weighs more than its small letter, so of two texts that differ only in case the one
// with the first small letter comes first.
int CaseWeight(char16_t c) { return LowerCase(c) != c ? 1 : 0; }
int UnitWeight(char16_t c) { return c; }

// The ignorable marks: an earlier one weighs more, then the mark itself, with
// DEL below the hyphen and apostrophe.
int IgnorableWeight(char16_t c) { return c == 0x7F ? ' ' : c; }

// Looks only at the ignorable marks and their positions. "co-op" against "coop" gives 1, since
// only the first has a mark. "a-bc" against "ab-c" also gives 1, since its hyphen stands earlier.
int CompareIgnorables(const char16_t* first, const char16_t* second) {
    for (size_t i = 0, j = 0;; ++i, ++j) {
        while (first[i] && !IsIgnorable(first[i])) ++i;
        while (second[j] && !IsIgnorable(second[j])) ++j;
        if (first[i] == 0 || second[j] == 0) return (first[i] != 0) - (second[j] != 0);
        // Positions can be compared directly because the caller has already found the remaining
        // units equal in order. Up to the first differing mark both indexes therefore advance
        // alike.
        if (i != j) return i < j ? 1 : -1;
        const int difference = IgnorableWeight(first[i]) - IgnorableWeight(second[j]);
        if (difference != 0) return difference < 0 ? -1 : 1;
    }
}

// Compares the kept units of two texts by weight, a shorter run first.
template <typename Keep, typename Weight>
int CompareBy(const char16_t* first, const char16_t* second, Keep keep, Weight weight) {
    // Each text skips its own unwanted units, so the two pointers may drift apart. The keep test
    // is never asked about the terminator, which ends the scan in either text.
    for (;; ++first, ++second) {
        while (*first && !keep(*first)) ++first;
        while (*second && !keep(*second)) ++second;
        if (*first == 0 || *second == 0) return (*first != 0) - (*second != 0);
        const int difference = weight(*first) - weight(*second);
        if (difference != 0) return difference < 0 ? -1 : 1;
    }
}

const char16_t* Units(LPCWSTR text) { return reinterpret_cast<const char16_t*>(text); }

}  // namespace

int WinAPI_Load() {
    // Loading again is a no-op until WinAPI_Release has cleared the flag.
    if (WinAPI.Loaded) return 0;
    // A handle that is already set keeps its library and its entries. When a library is missing,
    // its lookups either are skipped or store null, as its slot demands.
    for (const ModuleSlot& module : Modules) {
        if (*module.Handle != nullptr) continue;
        *module.Handle = LoadLibraryA(module.File);
        if (*module.Handle == nullptr && module.SkipLookupsWhenMissing) continue;
        LookUpEntries(module.Id, *module.Handle);
    }
    // The wide entries work when the wide current-directory call writes.
    WCHAR probe[1024];
    // 0xFFFF is no valid character and cannot begin a path, so finding it unchanged means the call
    // wrote nothing. This covers an entry that exists but does no work, which a null test alone
    // would miss.
    probe[0] = 0xFFFF;
    if (WinAPI.GetCurrentDirectoryWFunc) WinAPI.GetCurrentDirectoryWFunc(1024, probe);
    WinAPI.WideUsable = probe[0] != 0xFFFF ? 1 : 0;
    WinAPI.Loaded = 1;
    return 0;
}

int WinAPI_Release() {
    if (!WinAPI.Loaded) return 0;
    // After the library's end steps: no sound decoder or movie uses Media
    // Foundation any more, and it must stop before its library goes.
    WinAPI_ShutdownMediaFoundation();
    // Clearing the handle and the entries together makes a later wrapper call load everything
    // again instead of jumping into a library that is gone.
    for (ModuleId id : ReleaseOrder) {
        HMODULE* handle = Modules[id].Handle;
        if (*handle != nullptr) FreeLibrary(*handle);
        *handle = nullptr;
        LookUpEntries(id, nullptr);
    }
    WinAPI.Loaded = 0;
    return 0;
}

// Called at the start of the wrappers, so using one is enough to load the table. The process's DPI
// awareness is set only on this path and only after the load, since its entry comes from the
// table; a direct call of WinAPI_Load does not set it.
void WinAPI_EnsureLoaded() {
    if (WinAPI.Loaded) return;
    WinAPI_Load();
    if (WinAPI.SetProcessDpiAwarenessFunc) WinAPI.SetProcessDpiAwarenessFunc(PROCESS_SYSTEM_DPI_AWARE);
}

// ---------------------------------------------------------------------------
// Texts going in.

HDC WinAPI_CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* mode) {
    return CallEither(WinAPI.CreateDCWFunc, WinAPI.CreateDCAFunc, nullptr, __LINE__, driver, device, output, mode);
}

HANDLE WinAPI_CreateFile(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templateFile) {
    // The failure value is INVALID_HANDLE_VALUE, as the system itself returns it, so callers need
    // one test for a failed open, a missing entry and a failed conversion. Null would look like a
    // valid handle to them.
    return CallEither(WinAPI.CreateFileWFunc, WinAPI.CreateFileAFunc, INVALID_HANDLE_VALUE, __LINE__, fileName,
                      access, shareMode, security, disposition, flags, templateFile);
}

BOOL WinAPI_DeleteFile(LPCWSTR fileName) {
    return CallEither(WinAPI.DeleteFileWFunc, WinAPI.DeleteFileAFunc, FALSE, __LINE__, fileName);
}

BOOL WinAPI_MoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
    return CallEither(WinAPI.MoveFileExWFunc, WinAPI.MoveFileExAFunc, FALSE, __LINE__, from, to, flags);
}

HMODULE WinAPI_GetModuleHandle(LPCWSTR moduleName) {
    return CallEither(WinAPI.GetModuleHandleWFunc, WinAPI.GetModuleHandleAFunc, nullptr, __LINE__, moduleName);
}

BOOL WinAPI_SetCurrentDirectory(LPCWSTR path) {
    return CallEither(WinAPI.SetCurrentDirectoryWFunc, WinAPI.SetCurrentDirectoryAFunc, FALSE, __LINE__, path);
}

void WinAPI_OutputDebugString(LPCWSTR text) {
    // Written out by hand because the call returns nothing, and CallEither needs a failure value
    // to tell whether it succeeded. A text that cannot be converted is silently dropped.
    WinAPI_EnsureLoaded();
    if (WinAPI.WideUsable) {
        if (WinAPI.OutputDebugStringWFunc) WinAPI.OutputDebugStringWFunc(text);
        return;
    }
    NarrowText narrow(text, __LINE__);
    if (!narrow.Failed() && WinAPI.OutputDebugStringAFunc) WinAPI.OutputDebugStringAFunc(narrow.Get());
}

BOOL WinAPI_UnregisterClass(LPCWSTR className, HINSTANCE instance) {
    // The class name may also be the atom that registration returned, which goes to either entry
    // unchanged.
    return CallEither(WinAPI.UnregisterClassWFunc, WinAPI.UnregisterClassAFunc, FALSE, __LINE__, className,
                      instance);
}

HFONT WinAPI_CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                        DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
    return CallEither(WinAPI.CreateFontWFunc, WinAPI.CreateFontAFunc, nullptr, __LINE__, height, width, escapement,
                      orientation, weight, italic, underline, strikeOut, charSet, outPrecision, clipPrecision,
                      quality, pitchAndFamily, faceName);
}

HWND WinAPI_CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    return CallEither(WinAPI.CreateWindowExWFunc, WinAPI.CreateWindowExAFunc, nullptr, __LINE__, exStyle, className,
                      windowName, style, x, y, width, height, parent, menu, instance, parameter);
}

HWND WinAPI_FindWindow(LPCWSTR className, LPCWSTR windowName) {
    return CallEither(WinAPI.FindWindowWFunc, WinAPI.FindWindowAFunc, nullptr, __LINE__, className, windowName);
}

int WinAPI_MessageBox(HWND window, LPCWSTR text, LPCWSTR caption, UINT type) {
    return CallEither(WinAPI.MessageBoxWFunc, WinAPI.MessageBoxAFunc, 0, __LINE__, window, text, caption, type);
}

BOOL WinAPI_SetWindowText(HWND window, LPCWSTR text) {
    return CallEither(WinAPI.SetWindowTextWFunc, WinAPI.SetWindowTextAFunc, FALSE, __LINE__, window, text);
}

BOOL WinAPI_TextOut(HDC dc, int x, int y, LPCWSTR text, int count) {
    // The generic lambda is compiled once for the wide entry and once for the ANSI one, with text
    // and count already in the units that entry expects.
    return CallCounted(WinAPI.TextOutWFunc, WinAPI.TextOutAFunc, text, count, __LINE__,
                       [&](auto entry, auto units, int length) { return entry(dc, x, y, units, length); });
}

BOOL WinAPI_GetTextExtentPoint32(HDC dc, LPCWSTR text, int count, LPSIZE size) {
    return CallCounted(WinAPI.GetTextExtentPoint32WFunc, WinAPI.GetTextExtentPoint32AFunc, text, count, __LINE__,
                       [&](auto entry, auto units, int length) { return entry(dc, units, length, size); });
}

ATOM WinAPI_RegisterClassEx(const WNDCLASSEXW* windowClass) {
    return CallEither(WinAPI.RegisterClassExWFunc, WinAPI.RegisterClassExAFunc, 0, __LINE__, windowClass);
}

LONG WinAPI_RegOpenKey(HKEY key, LPCWSTR subKey, PHKEY result) {
    // Registry calls report success as 0, so the failure value has to be an error code. It also
    // stands for a missing entry.
    return CallEither(WinAPI.RegOpenKeyWFunc, WinAPI.RegOpenKeyAFunc, ERROR_NOT_ENOUGH_MEMORY, __LINE__, key, subKey,
                      result);
}

LONG WinAPI_RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    return CallEither(WinAPI.RegOpenKeyExWFunc, WinAPI.RegOpenKeyExAFunc, ERROR_NOT_ENOUGH_MEMORY, __LINE__, key,
                      subKey, options, access, result);
}

LONG WinAPI_RegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                            LPDWORD dataSize) {
    return CallEither(WinAPI.RegQueryValueExWFunc, WinAPI.RegQueryValueExAFunc, ERROR_NOT_ENOUGH_MEMORY, __LINE__,
                      key, valueName, reserved, type, data, dataSize);
}

BOOL WinAPI_VerifyVersionInfo(LPOSVERSIONINFOEXW versionInfo, DWORD typeMask, DWORDLONG conditionMask) {
    return CallEither(WinAPI.VerifyVersionInfoWFunc, WinAPI.VerifyVersionInfoAFunc, FALSE, __LINE__, versionInfo,
                      typeMask, conditionMask);
}

// ---------------------------------------------------------------------------
// Texts and records coming back.

BOOL WinAPI_EnumDisplayDevices(LPCWSTR device, DWORD deviceNumber, PDISPLAY_DEVICEW displayDevice, DWORD flags) {
    return CallEither(WinAPI.EnumDisplayDevicesWFunc, WinAPI.EnumDisplayDevicesAFunc, FALSE, __LINE__, device,
                      deviceNumber, displayDevice, flags);
}

BOOL WinAPI_EnumDisplaySettings(LPCWSTR deviceName, DWORD modeNumber, DEVMODEW* mode) {
    return CallEither(WinAPI.EnumDisplaySettingsWFunc, WinAPI.EnumDisplaySettingsAFunc, FALSE, __LINE__, deviceName,
                      modeNumber, mode);
}

HANDLE WinAPI_FindFirstFile(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
    return CallEither(WinAPI.FindFirstFileWFunc, WinAPI.FindFirstFileAFunc, INVALID_HANDLE_VALUE, __LINE__, fileName,
                      findData);
}

BOOL WinAPI_FindNextFile(HANDLE find, LPWIN32_FIND_DATAW findData) {
    return CallEither(WinAPI.FindNextFileWFunc, WinAPI.FindNextFileAFunc, FALSE, __LINE__, find, findData);
}

UINT WinAPI_GetTempFileName(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
    auto call = [](LPCSTR path, LPCSTR start, UINT number, LPWSTR name) {
        // The entry takes no buffer size and writes up to MAX_PATH characters, so the local buffer
        // allows six bytes for each. The caller's buffer must hold MAX_PATH units, as the wide
        // entry requires too.
        char narrow[MAX_PATH * 6];
        const UINT result = WinAPI.GetTempFileNameAFunc(path, start, number, narrow);
        if (result != 0) WidenInto(narrow, name, MAX_PATH);
        return result;
    };
    return CallEitherBy(WinAPI.GetTempFileNameWFunc, WinAPI.GetTempFileNameAFunc, 0, __LINE__, call, pathName, prefix,
                        unique, tempFileName);
}

DWORD WinAPI_GetTempPath(DWORD bufferLength, LPWSTR buffer) {
    // The ANSI entry always writes to a large local buffer, not to one of the caller's size.
    // PathBack then applies the caller's limit in wide units, which the narrow length could not
    // express.
    auto call = [](DWORD units, LPWSTR out) { return PathBack(WinAPI.GetTempPathAFunc, units, out); };
    return CallEitherBy(WinAPI.GetTempPathWFunc, WinAPI.GetTempPathAFunc, 0, __LINE__, call, bufferLength, buffer);
}

DWORD WinAPI_GetCurrentDirectory(DWORD bufferLength, LPWSTR buffer) {
    auto call = [](DWORD units, LPWSTR out) { return PathBack(WinAPI.GetCurrentDirectoryAFunc, units, out); };
    return CallEitherBy(WinAPI.GetCurrentDirectoryWFunc, WinAPI.GetCurrentDirectoryAFunc, 0, __LINE__, call,
                        bufferLength, buffer);
}

UINT WinAPI_DragQueryFile(HDROP drop, UINT index, LPWSTR file, UINT size) {
    auto call = [](HDROP from, UINT number, LPWSTR out, UINT units) -> UINT {
        // The file count, asked with index 0xFFFFFFFF, is the same either way.
        const UINT narrowLength = WinAPI.DragQueryFileAFunc(from, number, nullptr, 0);
        // 0xFFFFFFFF asks for the number of files, so the result is a count and no name is to be
        // read. A length of 0 means there is no such file.
        if (number == 0xFFFFFFFF || narrowLength == 0) return narrowLength;
        NarrowBuffer narrow(size_t(narrowLength) + 1, __LINE__);
        if (narrow.Failed() || WinAPI.DragQueryFileAFunc(from, number, narrow.Get(), narrowLength + 1) == 0) return 0;
        // Without a buffer the caller wants the length, which excludes the terminator, while
        // WideUnits includes it.
        if (out == nullptr) return WideUnits(narrow.Get()) - 1;
        WidenInto(narrow.Get(), out, units);
        return units ? UINT(String_Length(DefaultWideFormat, out)) : 0;
    };
    return CallEitherBy(WinAPI.DragQueryFileWFunc, WinAPI.DragQueryFileAFunc, 0, __LINE__, call, drop, index, file,
                        size);
}

LONG WinAPI_RegEnumKey(HKEY key, DWORD index, LPWSTR name, DWORD nameLength) {
    auto call = [](HKEY from, DWORD number, LPWSTR out, DWORD units) -> LONG {
        NarrowBuffer narrow(size_t(units) * 6 + 16, __LINE__);
        if (narrow.Failed()) return ERROR_NOT_ENOUGH_MEMORY;
        const LONG result = WinAPI.RegEnumKeyAFunc(from, number, narrow.Get(), DWORD(narrow.Size()));
        if (result != ERROR_SUCCESS) return result;
        // Checked before anything is written, so a name that does not fit gives ERROR_MORE_DATA
        // and not a shortened key name. The terminator counts: a name of 8 characters needs 9
        // units.
        if (WideUnits(narrow.Get()) > units) return ERROR_MORE_DATA;
        WidenInto(narrow.Get(), out, units);
        return ERROR_SUCCESS;
    };
    return CallEitherBy(WinAPI.RegEnumKeyWFunc, WinAPI.RegEnumKeyAFunc, ERROR_NOT_ENOUGH_MEMORY, __LINE__, call, key,
                        index, name, nameLength);
}

BOOL WinAPI_GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
    return CallEither(WinAPI.GetMenuItemInfoWFunc, WinAPI.GetMenuItemInfoAFunc, FALSE, __LINE__, menu, item,
                      byPosition, info);
}

BOOL WinAPI_GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
    return CallEither(WinAPI.GetMonitorInfoWFunc, WinAPI.GetMonitorInfoAFunc, FALSE, __LINE__, monitor, info);
}

BOOL WinAPI_GetVersionEx(LPOSVERSIONINFOW versionInfo) {
    return CallEither(WinAPI.GetVersionExWFunc, WinAPI.GetVersionExAFunc, FALSE, __LINE__, versionInfo);
}

BOOL WinAPI_GetTextMetrics(HDC dc, LPTEXTMETRICW metrics) {
    return CallEither(WinAPI.GetTextMetricsWFunc, WinAPI.GetTextMetricsAFunc, FALSE, __LINE__, dc, metrics);
}

// ---------------------------------------------------------------------------
// Nothing converted.

LRESULT WinAPI_DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallSame(WinAPI.DefWindowProcWFunc, WinAPI.DefWindowProcAFunc, 0, window, message, wParam, lParam);
}

LRESULT WinAPI_DispatchMessage(const MSG* message) {
    return CallSame(WinAPI.DispatchMessageWFunc, WinAPI.DispatchMessageAFunc, 0, message);
}

DWORD WinAPI_GetGlyphOutline(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize,
                             LPVOID buffer, const MAT2* matrix) {
    return CallSame(WinAPI.GetGlyphOutlineWFunc, WinAPI.GetGlyphOutlineAFunc, GDI_ERROR, dc, character, format,
                    metrics, bufferSize, buffer, matrix);
}

LONG WinAPI_GetWindowLong(HWND window, int index) {
    return CallSame(WinAPI.GetWindowLongWFunc, WinAPI.GetWindowLongAFunc, 0, window, index);
}

LONG WinAPI_SetWindowLong(HWND window, int index, LONG value) {
    return CallSame(WinAPI.SetWindowLongWFunc, WinAPI.SetWindowLongAFunc, 0, window, index, value);
}

LONG_PTR WinAPI_GetWindowLongPtr(HWND window, int index) {
    WinAPI_EnsureLoaded();
    // The pointer-sized entries are not exported by the 32-bit user32, where a LONG holds a
    // pointer anyway. The test looks at the same half of the table that CallSame will choose.
    const bool pointerSized = WinAPI.WideUsable ? WinAPI.GetWindowLongPtrWFunc != nullptr
                                                : WinAPI.GetWindowLongPtrAFunc != nullptr;
    if (!pointerSized) return WinAPI_GetWindowLong(window, index);
    return CallSame(WinAPI.GetWindowLongPtrWFunc, WinAPI.GetWindowLongPtrAFunc, 0, window, index);
}

LONG_PTR WinAPI_SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
    WinAPI_EnsureLoaded();
    const bool pointerSized = WinAPI.WideUsable ? WinAPI.SetWindowLongPtrWFunc != nullptr
                                                : WinAPI.SetWindowLongPtrAFunc != nullptr;
    // Only the fallback narrows the value to a LONG, which loses nothing where pointers have 32
    // bits.
    if (!pointerSized) return WinAPI_SetWindowLong(window, index, LONG(value));
    return CallSame(WinAPI.SetWindowLongPtrWFunc, WinAPI.SetWindowLongPtrAFunc, 0, window, index, value);
}

BOOL WinAPI_IsDialogMessage(HWND dialog, LPMSG message) {
    return CallSame(WinAPI.IsDialogMessageWFunc, WinAPI.IsDialogMessageAFunc, FALSE, dialog, message);
}

HCURSOR WinAPI_LoadCursor(HINSTANCE instance, LPCWSTR cursorName) {
    return CallSame(WinAPI.LoadCursorWFunc, WinAPI.LoadCursorAFunc, nullptr, instance, cursorName);
}

HICON WinAPI_LoadIcon(HINSTANCE instance, LPCWSTR iconName) {
    return CallSame(WinAPI.LoadIconWFunc, WinAPI.LoadIconAFunc, nullptr, instance, iconName);
}

BOOL WinAPI_PeekMessage(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    return CallSame(WinAPI.PeekMessageWFunc, WinAPI.PeekMessageAFunc, FALSE, message, window, filterMin, filterMax,
                    removeMessage);
}

BOOL WinAPI_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallSame(WinAPI.PostMessageWFunc, WinAPI.PostMessageAFunc, FALSE, window, message, wParam, lParam);
}

LRESULT WinAPI_SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallSame(WinAPI.SendMessageWFunc, WinAPI.SendMessageAFunc, 0, window, message, wParam, lParam);
}

DWORD WinAPI_SetClassLong(HWND window, int index, LONG value) {
    return CallSame(WinAPI.SetClassLongWFunc, WinAPI.SetClassLongAFunc, 0, window, index, value);
}

BOOL WinAPI_SystemParametersInfo(UINT action, UINT parameter, PVOID value, UINT winIni) {
    return CallSame(WinAPI.SystemParametersInfoWFunc, WinAPI.SystemParametersInfoAFunc, FALSE, action, parameter,
                    value, winIni);
}

int WinAPI_TranslateAccelerator(HWND window, HACCEL accelerators, LPMSG message) {
    return CallSame(WinAPI.TranslateAcceleratorWFunc, WinAPI.TranslateAcceleratorAFunc, 0, window, accelerators,
                    message);
}

// ---------------------------------------------------------------------------
// Always wide.

int WinAPI_EnumFontFamiliesEx(HDC dc, LPLOGFONTW logFont, FONTENUMPROCW procedure, LPARAM parameter, DWORD flags) {
    // The procedure is declared to receive wide font records, so it could not be handed to the
    // ANSI entry.
    return CallWide(WinAPI.EnumFontFamiliesExWFunc, 0, dc, logFont, procedure, parameter, flags);
}

DWORD WinAPI_GetCharacterPlacement(HDC dc, LPCWSTR text, int count, int maxExtent, LPGCP_RESULTSW results,
                                   DWORD flags) {
    return CallWide(WinAPI.GetCharacterPlacementWFunc, 0, dc, text, count, maxExtent, results, flags);
}

// ---------------------------------------------------------------------------
// No system call.

DWORD WinAPI_CharLowerBuff(LPWSTR text, DWORD length) {
    WinAPI_EnsureLoaded();
    if (text == nullptr) return 0;
    // Works in place because each mapping replaces one unit by one unit. The length alone ends the
    // loop, so a zero inside the text does not stop it.
    for (DWORD i = 0; i < length; ++i) text[i] = WCHAR(LowerCase(char16_t(text[i])));
    return length;
}

int WinAPI_lstrcmp(LPCWSTR first, LPCWSTR second) {
    WinAPI_EnsureLoaded();
    // Null sorts before any text, even an empty one, and two nulls are equal.
    if (first == nullptr || second == nullptr) return (first != nullptr) - (second != nullptr);
    const char16_t* a = Units(first);
    const char16_t* b = Units(second);
    // Later passes only break ties left by the earlier ones: first letters without case, then
    // case, then ignorable marks, then the raw codes. "a-b" against "AB" is therefore settled by
    // case before the hyphen is looked at.
    if (const int order = CompareBy(a, b, IsSorted, PrimaryWeight)) return order;
    if (const int order = CompareBy(a, b, IsSorted, CaseWeight)) return order;
    if (const int order = CompareIgnorables(a, b)) return order;
    return CompareBy(a, b, IsAny, UnitWeight);
}

LPWSTR WinAPI_lstrcpy(LPWSTR destination, LPCWSTR source) {
    // Passes no bound, so the destination must have room for the whole source and its terminator.
    return WinAPI_lstrcpyn(destination, source, -1);
}

LPWSTR WinAPI_lstrcpyn(LPWSTR destination, LPCWSTR source, int maxLength) {
    WinAPI_EnsureLoaded();
    EnsureFormats();
    if (destination == nullptr || source == nullptr) return nullptr;
    // A negative bound, as the system reads it, is no bound.
    const size_t units = maxLength < 0 ? size_t(String_Length(DefaultWideFormat, source)) + 1 : size_t(maxLength);
    // The size goes in as bytes. An unbounded copy of "abc" takes 3 units plus the terminator,
    // which makes 8 bytes; a bound from the caller is taken to include the terminator.
    String_CopySafe(DefaultWideFormat, destination, units * sizeof(WCHAR), source);
    return destination;
}

int WinAPI_lstrlen(LPCWSTR text) {
    WinAPI_EnsureLoaded();
    EnsureFormats();
    return String_Length(DefaultWideFormat, text);
}

// ---------------------------------------------------------------------------
// COM objects created on the main thread for the loader threads.

namespace {

struct CO_CREATE_REQUEST {
    // Must stay the first member: the main thread gets a pointer to the header, and the callback
    // casts it back to the whole request.
    ASYNC_MAIN_REQUEST Header;
    CLSID ClassId;
    LPUNKNOWN Outer;
    DWORD Context;
    IID InterfaceId;
    LPVOID* Object;
};

int WinAPI_CoCreateInstanceASyncCallback(ASYNC_MAIN_REQUEST* request) {
    auto* create = reinterpret_cast<CO_CREATE_REQUEST*>(request);
    // The entry was tested before the request was made, so it is not tested again. The HRESULT
    // travels back as the int result of the request.
    return int(WinAPI.CoCreateInstanceFunc(create->ClassId, create->Outer, create->Context, create->InterfaceId,
                                           create->Object));
}

}  // namespace

HRESULT WinAPI_CoCreateInstanceASync(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                     LPVOID* object, int asyncThread) {
    WinAPI_EnsureLoaded();
    if (WinAPI.CoCreateInstanceFunc == nullptr) return E_NOTIMPL;
    if (!asyncThread) return WinAPI.CoCreateInstanceFunc(classId, outer, context, interfaceId, object);
    // The request lives on this thread's stack and carries the caller's object pointer, so
    // ASyncLoad_RequestMainThread must not return before the callback has finished with both.
    CO_CREATE_REQUEST request = {{WinAPI_CoCreateInstanceASyncCallback, 0, 0}, classId, outer, context, interfaceId, object};
    return HRESULT(ASyncLoad_RequestMainThread(&request.Header));
}

namespace {

constexpr ULONG MF_STARTUP_VERSION = 0x20070;
enum : LONG { MF_STOPPED = 0, MF_STARTING = 1, MF_RUNNING = 2 };
// Set to running only when the start-up succeeded, so that the shutdown is
// called for a start that happened, once.
volatile LONG MediaFoundationState = MF_STOPPED;

}  // namespace

int WinAPI_StartMediaFoundation() {
    for (;;) {
        // Only the thread that changes the state from stopped to starting leaves the loop and does
        // the work. The others give up their time slice until it settles, and return 0 once it is
        // running. If that start failed, the state is stopped again and a waiting thread makes its
        // own attempt.
        const LONG state = InterlockedCompareExchange(&MediaFoundationState, MF_STARTING, MF_STOPPED);
        if (state == MF_RUNNING) return 0;
        if (state == MF_STOPPED) break;
        Sleep(0);  // another thread is starting it
    }
    WinAPI_EnsureLoaded();
    const bool started =
        WinAPI.MFStartupFunc != nullptr && SUCCEEDED(WinAPI.MFStartupFunc(MF_STARTUP_VERSION, MFSTARTUP_FULL));
    // Has to be reached whatever the outcome, because threads waiting in the loop above would
    // otherwise never get out of it.
    InterlockedExchange(&MediaFoundationState, started ? MF_RUNNING : MF_STOPPED);
    return started ? 0 : -1;
}

void WinAPI_ShutdownMediaFoundation() {
    // Only a running state is taken down, so a second call or one without a successful start does
    // nothing. The starting state is used as a lock meanwhile: a thread that wants to start waits
    // until the shutdown is over and then starts afresh.
    if (InterlockedCompareExchange(&MediaFoundationState, MF_STARTING, MF_RUNNING) != MF_RUNNING) return;
    if (WinAPI.MFShutdownFunc != nullptr) WinAPI.MFShutdownFunc();
    InterlockedExchange(&MediaFoundationState, MF_STOPPED);
}

}  // namespace Tovix
