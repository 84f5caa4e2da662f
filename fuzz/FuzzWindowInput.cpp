// Arbitrary bytes as a stream of the window's input messages, as any process
// may send them: keys, characters, mouse buttons at any point, wheel turns,
// the key-message flags and touch points. The text input, the logs and the
// touch report must stay within their bounds whatever arrives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "TvInput.h"
#include "TvInputString.h"
#include "TvWindow.h"
#include "TvWindowInput.h"

#include "FuzzByteReader.h"

using namespace Tovix;

namespace {

// Travels as the context pointer through Window_OnTouch to ReadTouch. Input is the main loop's own
// reader, so touch points use up the same byte stream as the other messages; a nonzero Fails makes
// the read report failure.
struct TouchSource {
    FuzzByteReader* Input;
    int Fails;
};

// Fills count entries, asking the stream for 17 bytes each (4 + 4 + 4 + 1 + 4). A failing source
// returns -1 before any entry or input byte is touched. The entries are indexed as
// TOUCH_INPUT_POINT, so another entry size would misplace every point after the first; hence the
// abort.
int ReadTouch(void* entries, int count, int entrySize, void* context) {
    auto* source = static_cast<TouchSource*>(context);
    if (source->Fails) return -1;
    auto* points = static_cast<TOUCH_INPUT_POINT*>(entries);
    if (entrySize != int(sizeof(TOUCH_INPUT_POINT))) std::abort();
    for (int i = 0; i < count; ++i) {
        points[i].X = int32_t(source->Input->Take(4));
        points[i].Y = int32_t(source->Input->Take(4));
        points[i].Id = source->Input->Take(4);
        points[i].Up = int(source->Input->Take(1) & 1);
        points[i].Time = source->Input->Take(4);
    }
    return 0;
}

// ReadTouch already stores entries in the TOUCH_INPUT_POINT layout, so a byte copy is the whole
// decoding. The two must change together.
void DecodeTouch(const void* entry, TOUCH_INPUT_POINT* point) { std::memcpy(point, entry, sizeof *point); }

// The counts may equal their limit when a list is full, but Read and Write are slot indexes and
// must stay strictly below INPUT_CHAR_BUFFER_SLOTS.
void CheckBounds() {
    if (InputState.PressCount > MOUSE_LOG_SIZE || InputState.ClickCount > MOUSE_LOG_SIZE) std::abort();
    if (Touch_GetCount() < 0 || Touch_GetCount() > TOUCH_POINT_MAX) std::abort();
    if (InputCharBuffer.Read < 0 || InputCharBuffer.Read >= INPUT_CHAR_BUFFER_SLOTS) std::abort();
    if (InputCharBuffer.Write < 0 || InputCharBuffer.Write >= INPUT_CHAR_BUFFER_SLOTS) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // These globals outlive a call, so they are reset here; otherwise a failure could depend on
    // earlier inputs and not repeat from its own bytes.
    WindowState.MainWindow = nullptr;
    WindowState.Kept.WindowModeFlag = 1;
    WindowState.WheelSum = WindowState.HorizontalWheelSum = 0;
    InputState = INPUT_STATE{};
    InputCharBuffer = INPUT_CHAR_BUFFER{};
    InputMethodFlags = INPUT_METHOD_FLAGS{};
    FuzzByteReader input{data, size, 0};
    uint32_t now = 0;
    while (input.At < input.Size) {
        const uint32_t kind = input.Take(1);
        // The clock moves on by 0 to 255 per message, so several messages may share one time.
        now += input.Take(1);
        // For example, a kind byte of 23 gives 3, a wheel turn.
        switch (kind % 10) {
        case 0: Window_OnKeyDown(int(input.Take(1)), now); break;
        case 1: Window_OnCharacter(int(input.Take(2)), now); break;
        case 2: {
            const int button = int(input.Take(1));
            const int released = int(input.Take(1) & 1);
            // Going through int16_t keeps the sign: 0xFFFF becomes -1, which gives points left of
            // or above the origin too.
            const int x = int(int16_t(input.Take(2))), y = int(int16_t(input.Take(2)));
            Window_OnMouseButton(button, released, x, y);
            break;
        }
        case 3: Window_OnMouseWheel(int(int16_t(input.Take(2))), int(input.Take(1) & 1)); break;
        case 4: Window_OnKeyFlagMessage(WINDOW_MESSAGE_KEY_FLAG_A + (input.Take(1) & 1), input.Take(4)); break;
        case 5: {
            // Only a zero here makes the read fail, so the failure path is reached without
            // starving the normal one.
            TouchSource source{&input, int(input.Take(1) == 0)};
            Window_OnTouch(int(input.Take(1)), int(sizeof(TOUCH_INPUT_POINT)), ReadTouch, DecodeTouch, &source);
            break;
        }
        case 6: {
            char16_t out[2];
            InputCharBuffer_Take(out, int(input.Take(1) & 1));
            break;
        }
        case 7: InputMethodFlags.Composing = int(input.Take(1) & 1); break;
        case 8: WindowState.Kept.SystemCode = int(input.Take(2)); break;
        default: Mouse_GetWheelDelta(int(input.Take(1) & 1)); break;
        }
        // Checking after each message stops at the one that broke a bound, before later ones can
        // hide it.
        CheckBounds();
    }
    int x, y, id, device, fifth;
    // Asks for one index before the first point and one past a full list as well; the answers are
    // not used.
    for (int i = -1; i <= TOUCH_POINT_MAX; ++i) Touch_GetPoint(i, &x, &y, &id, &device, &fifth);
    return 0;
}
