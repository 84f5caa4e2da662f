/*
 * Turns decoded input messages into stocked characters, mouse logs, wheel sums, flags and touch
 * reports. Edit keys and typed characters take separate paths but end in the same character buffer
 * and share the last character and its time in WindowState, which the repeat filter reads. Mouse
 * and touch positions both pass through Window_ConvertScreenPoint to become draw-screen points.
 * Time stamps, touch reading and touch decoding come in from the caller.
 */
#include "TvWindowInput.h"

#include "TvInputString.h"
#include "TvMemory.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

constexpr int SYSTEM_CODE_WINDOWS_10 = 268;
// Used by the key-down path, which still drops a repeat at exactly 40 ms; Window_FilterCharacter
// has its own limit and lets that one pass.
constexpr uint32_t KEY_REPEAT_MS = 40;
// Sizes the stack buffer in Window_OnTouch and also decides when it is too small, so both uses
// must stay on this constant.
constexpr int TOUCH_STACK_ENTRY_BYTES = 64;

struct EDIT_KEY {
    int VirtualKey;
    int Character;
};

// Delete, left, right, up, down, Home, End, Page Up, Page Down.
constexpr EDIT_KEY EditKeys[] = {
    {0x2E, 0x10}, {0x25, 0x1D}, {0x27, 0x1C}, {0x26, 0x1E}, {0x28, 0x1F},
    {0x24, 0x1A}, {0x23, 0x19}, {0x21, 0x17}, {0x22, 0x15},
};

bool IsWindows10OrLater() { return WindowState.Kept.SystemCode >= SYSTEM_CODE_WINDOWS_10; }

// Widened before multiplying: in 32 bits the product would overflow once the stamp passes about 71
// minutes.
uint64_t TouchTime(const TOUCH_INPUT_POINT& point) { return uint64_t(point.Time) * 1000; }

// Up events end a point; the report keeps the first 16 that are down.
void AppendTouchPoint(TOUCH_REPORT* report, const TOUCH_INPUT_POINT& input) {
    // Points that went up are skipped before a slot is taken, so they never push out one that is
    // still down.
    if (input.Up || report->Count >= TOUCH_POINT_MAX) return;
    TOUCH_POINT& point = report->Points[report->Count++];
    point.Device = 0;
    point.Id = int32_t(input.Id);
    Window_ConvertScreenPoint(input.X / 100, input.Y / 100, &point.X, &point.Y);
}

}  // namespace

int Window_EditKeyCharacter(int virtualKey) {
    for (const EDIT_KEY& key : EditKeys) {
        if (key.VirtualKey == virtualKey) return key.Character;
    }
    return -1;
}

// Each refusal returns before LastChar and LastCharTime are stored, so a held key passes again
// once more than 40 ms have gone by since the last accepted press.
int Window_OnKeyDown(int virtualKey, uint32_t now) {
    const int character = Window_EditKeyCharacter(virtualKey);
    if (character < 0 || InputCharBuffer_IsFull()) return 0;
    if (IsWindows10OrLater()) {
        if (InputMethodFlags.Composing) return 0;
        // The system repeats a held key faster than editing wants it.
        if (character == WindowState.LastChar && now - WindowState.LastCharTime <= KEY_REPEAT_MS) return 0;
    }
    WindowState.LastCharTime = now;
    WindowState.LastChar = character;
    return InputCharBuffer_Stock(char16_t(character)) == 0 ? 1 : 0;
}

int Window_OnCharacter(int code, uint32_t now) {
    const bool newSystem = IsWindows10OrLater();
    // A composition hands its text over as a result string, and an open input
    // method does so for printable characters too; control characters such as
    // Backspace and Enter still come through while it is open.
    if (newSystem && InputMethodFlags.Composing) return 0;
    // The filter's composing argument gets the open flag here, because on newer systems a running
    // composition has already returned above. The filter also updates the shared last character
    // and time through the pointers.
    const int character = Window_FilterCharacter(code, now, newSystem ? 1 : 0, InputMethodFlags.Open,
                                                 &WindowState.LastCharTime, &WindowState.LastChar);
    if (character < 0) return 0;
    return InputCharBuffer_Stock(char16_t(character)) == 0 ? 1 : 0;
}

// Window_ConvertScreenPoint expects a screen position, so with window-like output the client
// area's origin is added first. Otherwise the client point is passed on as it is.
void Window_ClientToDrawScreen(int clientX, int clientY, int* x, int* y) {
    if (Window_IsWindowLikeOutput()) {
        clientX += WindowState.ClientRect.Left;
        clientY += WindowState.ClientRect.Top;
    }
    Window_ConvertScreenPoint(clientX, clientY, x, y);
}

void Window_OnMouseButton(int button, int released, int clientX, int clientY) {
    int x, y;
    Window_ClientToDrawScreen(clientX, clientY, &x, &y);
    if (released) {
        Mouse_StockClickLog(button, x, y, 1, 0);
        return;
    }
    Mouse_StockPressLog(button, x, y);
    Mouse_StockClickLog(button, x, y, 0, 0);
}

void Window_AddWheelDelta(int* sum, int delta) {
    // Opposite turns do not cancel out: a sum of 240 and a delta of -120 give -120, not 120.
    if ((delta > 0 && *sum < 0) || (delta < 0 && *sum > 0)) {
        *sum = delta;
        return;
    }
    // Nobody may read the wheel for a long time: the sum saturates.
    const int64_t next = int64_t(*sum) + delta;
    *sum = next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : int(next);
}

void Window_OnMouseWheel(int delta, int horizontal) {
    Window_AddWheelDelta(horizontal ? &WindowState.HorizontalWheelSum : &WindowState.WheelSum, delta);
}

void Window_OnKeyFlagMessage(uint32_t message, uintptr_t first) {
    const bool set = first == 1;
    if (message == WINDOW_MESSAGE_KEY_FLAG_A) {
        set ? Key_SetMessageKeyFlagA() : Key_ClearMessageKeyFlagA();
    } else if (message == WINDOW_MESSAGE_KEY_FLAG_B) {
        set ? Key_SetMessageKeyFlagB() : Key_ClearMessageKeyFlagB();
    }
}

int Window_CursorShouldHide(int cursorShown, int fullScreen, int insideClient) {
    if (cursorShown) return 0;
    return fullScreen || insideClient ? 1 : 0;
}

// The report is cleared first, so a count of 0 leaves it empty with time 0. The time comes from
// the first point even if that point went up.
void Touch_BuildReport(const TOUCH_INPUT_POINT* points, int count, TOUCH_REPORT* report) {
    *report = TOUCH_REPORT{};
    if (count <= 0) return;
    report->Time = TouchTime(points[0]);
    for (int i = 0; i < count; ++i) AppendTouchPoint(report, points[i]);
}

// Decodes one entry at a time straight into the report, with the same rules as Touch_BuildReport,
// so no array of decoded points is needed.
int Window_OnTouch(int count, int entryBytes, TOUCH_READ_FUNCTION read, TOUCH_DECODE_FUNCTION decode,
                   void* context) {
    if (count <= 0 || entryBytes <= 0) return -1;
    alignas(16) unsigned char stack[TOUCH_POINT_MAX * TOUCH_STACK_ENTRY_BYTES];
    unsigned char* entries = stack;
    // Either limit alone forces an allocation, even where the total would fit: a single entry
    // larger than 64 bytes does.
    if (count > TOUCH_POINT_MAX || entryBytes > TOUCH_STACK_ENTRY_BYTES) {
        entries = static_cast<unsigned char*>(Memory_Alloc(size_t(count) * size_t(entryBytes), __FILE__, __LINE__));
        if (entries == nullptr) return -1;
    }
    // A failed read delivers no report, but control still reaches the release of the buffer below.
    const int result = read(entries, count, entryBytes, context);
    if (result == 0) {
        TOUCH_REPORT report{};
        for (int i = 0; i < count; ++i) {
            TOUCH_INPUT_POINT point;
            decode(entries + size_t(i) * size_t(entryBytes), &point);
            if (i == 0) report.Time = TouchTime(point);
            AppendTouchPoint(&report, point);
        }
        // Sent even when every point went up; the report then has a count of 0.
        Touch_AddInputData(&report);
    }
    // Only an allocated buffer differs from the stack array, so this comparison decides who owns
    // the memory.
    if (entries != stack) Memory_Free(entries);
    return result == 0 ? 0 : -1;
}

}  // namespace Tovix
