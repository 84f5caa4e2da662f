#include "TvWinAPI.h"

#include <cstring>

#include "../TvChar.h"
#include "../TvMemory.h"

namespace Tovix {

WINAPI_TABLE WinAPI;

namespace {

enum ModuleId {
#define TV_MODULE_ID(id, file, skip) Module_##id,
    TV_WINAPI_MODULES(TV_MODULE_ID)
#undef TV_MODULE_ID
};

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

void StoreEntry(const EntrySlot& entry, FARPROC address) {
    static_assert(sizeof(FARPROC) == sizeof(void*));
    std::memcpy(entry.Slot, &address, sizeof address);
}

void LookUpEntries(ModuleId module, HMODULE handle) {
    for (const EntrySlot& entry : Entries) {
        if (entry.Module == module) StoreEntry(entry, handle ? GetProcAddress(handle, entry.Name) : nullptr);
    }
}

// The order in which the libraries are freed at the end.
const ModuleId ReleaseOrder[] = {
    Module_Dwmapi, Module_Winmm, Module_Kernel32, Module_Ole32, Module_OleAut32, Module_Comctl32,
    Module_Ole32Second, Module_User32, Module_Gdi32, Module_Advapi32, Module_Shell32, Module_Ntdll,
    Module_Mfplat, Module_Mfreadwrite, Module_Propsys, Module_Usp10, Module_Shcore, Module_Ws2_32,
    Module_Imm32,
};
static_assert(sizeof ReleaseOrder / sizeof ReleaseOrder[0] == sizeof Modules / sizeof Modules[0]);

const char WinAPISourcePath[] = "Source/Library/Main/Windows/TvWinAPI";

// A wide text converted to the narrow code format for an ANSI entry: in a
// stack buffer up to 512 bytes, else from the library allocator.
class NarrowText {
public:
    NarrowText(LPCWSTR text, int line) {
        if (text == nullptr) return;
        if (DefaultCharFormat == 0) CharCode_SetDefaultFormats();
        const size_t bytes = size_t(String_Length(DefaultWideFormat, text)) * 6 + 16;
        buffer_ = bytes <= sizeof stack_ ? stack_ : static_cast<char*>(Memory_Alloc(bytes, WinAPISourcePath, line));
        if (buffer_ == nullptr) {
            failed_ = true;
            return;
        }
        String_Convert(text, -1, DefaultWideFormat, buffer_, bytes, DefaultCharFormat);
    }
    ~NarrowText() {
        if (buffer_ != stack_) Memory_Free(buffer_);
    }
    NarrowText(const NarrowText&) = delete;
    NarrowText& operator=(const NarrowText&) = delete;
    bool Failed() const { return failed_; }
    LPCSTR Get() const { return buffer_; }
    bool OnHeap() const { return buffer_ != nullptr && buffer_ != stack_; }

private:
    char stack_[512];
    char* buffer_ = nullptr;
    bool failed_ = false;
};

// Converts a narrow result back into the caller's wide buffer of units.
void WidenInto(LPCSTR text, LPWSTR buffer, size_t units) {
    if (DefaultCharFormat == 0) CharCode_SetDefaultFormats();
    String_Convert(text, -1, DefaultCharFormat, buffer, units * sizeof(WCHAR), DefaultWideFormat);
}

}  // namespace

int WinAPI_Load() {
    if (WinAPI.Loaded) return 0;
    for (const ModuleSlot& module : Modules) {
        if (*module.Handle != nullptr) continue;
        *module.Handle = LoadLibraryA(module.File);
        if (*module.Handle == nullptr && module.SkipLookupsWhenMissing) continue;
        LookUpEntries(module.Id, *module.Handle);
    }
    // The wide entries work when the wide current-directory call writes.
    WCHAR probe[1024];
    probe[0] = 0xFFFF;
    if (WinAPI.GetCurrentDirectoryWFunc) WinAPI.GetCurrentDirectoryWFunc(1024, probe);
    WinAPI.WideUsable = probe[0] != 0xFFFF ? 1 : 0;
    WinAPI.Loaded = 1;
    return 0;
}

int WinAPI_Release() {
    if (!WinAPI.Loaded) return 0;
    for (ModuleId id : ReleaseOrder) {
        HMODULE* handle = Modules[id].Handle;
        if (*handle != nullptr) FreeLibrary(*handle);
        *handle = nullptr;
        LookUpEntries(id, nullptr);
    }
    WinAPI.Loaded = 0;
    return 0;
}

void WinAPI_EnsureLoaded() {
    if (WinAPI.Loaded) return;
    WinAPI_Load();
    if (WinAPI.SetProcessDpiAwarenessFunc) WinAPI.SetProcessDpiAwarenessFunc(PROCESS_SYSTEM_DPI_AWARE);
}

HANDLE WinAPI_CreateFile(LPCWSTR fileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (WinAPI.WideUsable) return WinAPI.CreateFileWFunc(fileName, access, shareMode, security, disposition, flags, templateFile);
    NarrowText name(fileName, __LINE__);
    if (name.Failed()) return nullptr;
    return WinAPI.CreateFileAFunc(name.Get(), access, shareMode, security, disposition, flags, templateFile);
}

BOOL WinAPI_DeleteFile(LPCWSTR fileName) {
    if (WinAPI.WideUsable) return WinAPI.DeleteFileWFunc(fileName);
    NarrowText name(fileName, __LINE__);
    if (name.Failed()) return FALSE;
    return WinAPI.DeleteFileAFunc(name.Get());
}

BOOL WinAPI_SetCurrentDirectory(LPCWSTR path) {
    if (WinAPI.WideUsable) return WinAPI.SetCurrentDirectoryWFunc(path);
    NarrowText name(path, __LINE__);
    if (name.Failed()) return FALSE;
    return WinAPI.SetCurrentDirectoryAFunc(name.Get());
}

DWORD WinAPI_GetCurrentDirectory(DWORD bufferLength, LPWSTR buffer) {
    if (WinAPI.WideUsable) return WinAPI.GetCurrentDirectoryWFunc(bufferLength, buffer);
    char narrow[MAX_PATH * 6];
    const DWORD result = WinAPI.GetCurrentDirectoryAFunc(sizeof narrow, narrow);
    if (result == 0 || result >= sizeof narrow) return 0;
    WidenInto(narrow, buffer, bufferLength);
    return DWORD(String_Length(DefaultWideFormat, buffer));
}

void WinAPI_OutputDebugString(LPCWSTR text) {
    if (WinAPI.WideUsable) {
        if (WinAPI.OutputDebugStringWFunc) WinAPI.OutputDebugStringWFunc(text);
        return;
    }
    NarrowText narrow(text, __LINE__);
    if (!narrow.Failed() && WinAPI.OutputDebugStringAFunc) WinAPI.OutputDebugStringAFunc(narrow.Get());
}

}  // namespace Tovix
