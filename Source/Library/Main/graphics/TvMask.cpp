// Masks: one byte per pixel of the mask screen decides where drawing reaches
// the draw screen (0) and where the screen keeps its pixels (not 0). While
// masking is on, software drawing goes into a work layer that starts as a
// copy of the target, and the end of each masked draw copies the layer back
// through the mask. Mask handles hold mask images loaded from files, combined
// into the mask screen with AND, OR or copy.
#include "TvMask.h"

#include <cstring>

#include "TvASyncLoad.h"
#include "TvFile.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvGraphicsDrawInternal.h"
#include "TvLog.h"
#include "TvMemory.h"
#include "TvSystem.h"
#include "TvWindow.h"

namespace Tovix {

namespace {

// The mask screen, its work layer and the masking flags sit in the shared graphics state, so the
// functions here work on one mask screen at a time.
MASK_STATE& Mask() { return GraphicsState.Mask; }

// Rounds a row up to a multiple of 4 bytes: width 5 gives 8 & ~3 = 8, and width 8 stays 8. Rows
// may therefore carry padding, so step by the pitch and not by the width.
int MaskRowBytes(int width) { return (width + 3) & ~3; }

// Zeroes the size along with the pointer, so that ClipToMaskScreen then clips against an empty 0
// by 0 screen instead of the size of a freed buffer.
void FreeScreenBuffer() {
    Memory_Free(Mask().Buffer);
    Mask().Buffer = nullptr;
    Mask().Width = 0;
    Mask().Height = 0;
    Mask().Pitch = 0;
}

// The valid flag decides ownership: the layer is released only while it is set, so a second call
// does nothing.
void ReleaseWorkLayer() {
    if (Mask().WorkLayerValid) MemImg_Release(&Mask().WorkLayer);
    Mask().WorkLayerValid = 0;
}

// A mask draw reaches only the draw area and the mask screen.
void ClipToMaskScreen(int32_t* rect) {
    Graphics_ClipToDrawArea(rect);
    const int32_t bounds[4] = {0, 0, Mask().Width, Mask().Height};
    Graphics_ClipRect(rect, bounds);
}

// Finishes a pending load before the lookup, so that callers see the loaded size and data, or null
// for a handle that is gone. The loading functions call Handle_GetInfo directly instead, because
// their own load still counts as pending while they run.
MASK_HANDLE* ResolveMask(int mask) {
    if (mask < 0 || Handle_GetType(mask) != HANDLE_TYPE_MASK) return nullptr;
    Handle_FinishASyncLoad(mask);
    return reinterpret_cast<MASK_HANDLE*>(Handle_GetInfo(mask));
}

// Copies the pixels of the work layer whose mask byte is 0 into the target.
void CompositeThroughMask(MEMIMG* target, const MEMIMG* layer, const int32_t* rect) {
    // Works only on two images of the same pixel size, 2 or 4 bytes; other pairs leave the target
    // as it is. The rectangle is clipped here to both images but not to the mask screen, which the
    // caller must have done already.
    if (!MemImg_IsValid(target) || !MemImg_IsValid(layer)) return;
    const int bytes = target->Store->ColorFormat->BytesPerPixel;
    if ((bytes != 2 && bytes != 4) || layer->Store->ColorFormat->BytesPerPixel != bytes) return;
    const int32_t bounds[4] = {0, 0, target->Width < layer->Width ? target->Width : layer->Width,
                               target->Height < layer->Height ? target->Height : layer->Height};
    int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
    Graphics_ClipRect(r, bounds);
    for (int y = r[1]; y < r[3]; ++y) {
        const uint8_t* maskRow = Mask().Buffer + ptrdiff_t(y) * Mask().Pitch;
        uint8_t* out = target->Pixels + ptrdiff_t(y) * target->Store->Pitch;
        const uint8_t* in = layer->Pixels + ptrdiff_t(y) * layer->Store->Pitch;
        for (int x = r[0]; x < r[2]; ++x)
            if (maskRow[x] == 0) std::memcpy(out + ptrdiff_t(x) * bytes, in + ptrdiff_t(x) * bytes, size_t(bytes));
    }
}

// One mask row combined into the screen's: AND and OR four bytes at a time
// and then the remaining bytes, copy at once.
void CombineRow(uint8_t* destination, const uint8_t* source, int width, int type) {
    // A copy replaces the old mask bytes, so it needs neither the word loop nor the byte loop
    // below.
    if (type == MASK_COMBINE_COPY) {
        std::memcpy(destination, source, size_t(width));
        return;
    }
    int x = 0;
    // The operations are bitwise, so four bytes in one word give the same result as four single
    // ones. Going through memcpy lets both rows start at any address. With width 10 this loop
    // handles bytes 0 to 7 and the next one bytes 8 and 9.
    for (; x + 4 <= width; x += 4) {
        uint32_t d = 0, s = 0;
        std::memcpy(&d, destination + x, 4);
        std::memcpy(&s, source + x, 4);
        d = type == MASK_COMBINE_AND ? d & s : d | s;
        std::memcpy(destination + x, &d, 4);
    }
    for (; x < width; ++x) destination[x] = type == MASK_COMBINE_AND ? destination[x] & source[x] : destination[x] | source[x];
}

// Whether an image's first byte per pixel is already its blue channel.
bool IsByteRgb(const PIXEL_FORMAT& format) {
    // A blue mask of 0xFF puts blue in the lowest byte, which comes first in little-endian memory.
    // Palette, float and 16-bit images fail the test and are converted by the caller.
    return format.Kind == 0 && format.ChannelCount == 0 && !format.IsFloat &&
           (format.ColorBits == 24 || format.ColorBits == 32) && format.RedMask == 0xFF0000u &&
           format.GreenMask == 0xFF00u && format.BlueMask == 0xFFu;
}

}  // namespace

// Ends a masked 3D draw that was left open, over the whole draw area, so that its pixels reach the
// target before masking changes or another masked draw starts. With masking off there is nothing
// to composite and only the two flags are cleared.
void Mask_CloseOpen3DDraw() {
    MASK_STATE& mask = Mask();
    if (!mask.Open3DDraw && !mask.UpdatePending) return;
    if (mask.On) {
        const int32_t* area = GraphicsState.Draw.DrawArea;
        Mask_EndMaskedDraw(area[0], area[1], area[2], area[3]);
    }
    mask.Open3DDraw = 0;
    mask.UpdatePending = 0;
}

int DeleteHandleThunk(int handle) { return Handle_Delete(handle); }

int Mask_InitHandleType() {
    if (Mask().TypeInitialised) return -1;
    if (Handle_InitializeType(HANDLE_TYPE_MASK, int(sizeof(MASK_HANDLE)), MASK_MAX_HANDLES, nullptr,
                              Mask_OnDeleteHandle, nullptr, u"Mask") != 0)
        return -1;
    Mask().TypeInitialised = 1;
    return 0;
}

int Mask_Terminate() {
    if (!Mask().TypeInitialised) return -1;
    // Both deletions check TypeInitialised and would return at once if it were cleared first, so
    // the flag goes down only after them.
    Mask_DeleteScreen();
    Mask_DeleteAllMasks();
    Mask().TypeInitialised = 0;
    Handle_TerminateType(HANDLE_TYPE_MASK);
    return 0;
}

int Mask_CreateScreen() {
    if (!Mask().TypeInitialised) return -1;
    Window_WaitWhileInactive();
    if (Mask_CreateScreenBuffers(1, GraphicsState.Screen.Width, GraphicsState.Screen.Height) != 0) return -1;
    // Must be set before masking is enabled, since Mask_EnableMasking turns On only for a created
    // screen.
    Mask().Created = 1;
    Mask_EnableMasking(1);
    return 0;
}

int Mask_DeleteScreen() {
    if (!Mask().TypeInitialised) return -1;
    // Has to come before the buffers are freed: Mask_EnableMasking refuses to run without a
    // buffer, and it is what finishes an open 3D draw and points software drawing back from the
    // work layer to the draw screen.
    if (Mask().Wanted) Mask_EnableMasking(0);
    FreeScreenBuffer();
    ReleaseWorkLayer();
    Mask_Hw_ReleaseScreen();
    Mask().Created = 0;
    Mask().On = 0;
    return 0;
}

// Creates the mask screen or enlarges it, never shrinking an existing one. With an 800 x 400
// screen, a request for 640 x 480 becomes 800 x 480: the width is raised to 800, and the extra
// height forces new buffers. If the existing size already suffices, the buffer and its contents
// stay. A create value of 0 succeeds without doing anything.
int Mask_CreateScreenBuffers(int create, int width, int height) {
    MASK_STATE& mask = Mask();
    if (create == 0) return 0;
    uint8_t* oldBuffer = nullptr;
    int oldPitch = 0, oldWidth = 0, oldHeight = 0;
    MEMIMG oldLayer{};
    int oldLayerValid = 0;
    if (mask.Buffer != nullptr) {
        if (width < mask.Width) width = mask.Width;
        if (height < mask.Height) height = mask.Height;
        if (width > mask.Width || height > mask.Height) {
            // The old buffer and layer move into locals. Clearing the pointer and the valid flag
            // makes the code below allocate new ones, while the old contents wait to be copied
            // over.
            oldBuffer = mask.Buffer;
            oldPitch = mask.Pitch;
            oldWidth = mask.Width;
            oldHeight = mask.Height;
            oldLayer = mask.WorkLayer;
            oldLayerValid = mask.WorkLayerValid;
            mask.Buffer = nullptr;
            mask.WorkLayerValid = 0;
            Mask_Hw_CreateScreen();
        }
    }
    mask.Width = width;
    mask.Height = height;
    if (mask.Buffer == nullptr) {
        // Pitch is computed only with a new buffer; a buffer that was kept has the same width and
        // so the same pitch.
        mask.Pitch = MaskRowBytes(width);
        // Zeroed bytes mean that drawing reaches every pixel of a new mask screen. A height of 0
        // is allocated as one row.
        mask.Buffer = static_cast<uint8_t*>(
            Memory_AllocZeroed(size_t(mask.Pitch) * size_t(height > 0 ? height : 1), __FILE__, __LINE__));
        if (mask.Buffer == nullptr) {
            Log_AddTextUTF16(u"マスク用のメモリの確保に失敗しました");
            mask.Width = mask.Height = mask.Pitch = 0;
            Memory_Free(oldBuffer);
            if (oldLayerValid) MemImg_Release(&oldLayer);
            return -1;
        }
    }
    if (GraphicsState.HardwareInUse) {
        if (Mask_Hw_CreateScreenStep2(width, height) < 0) return -1;
    } else if (!mask.WorkLayerValid) {
        if (MemImg_SetupPlain(&mask.WorkLayer, width, height, MemImgDrawState.DefaultKind) != 0) {
            Log_AddTextUTF16(u"マスク用 MEMIMG の作成に失敗しました");
            return -1;
        }
        mask.WorkLayerValid = 1;
    }
    if (oldBuffer != nullptr) {
        // Goes row by row because the old and new pitches can differ. The old mask lands in the
        // top left corner and the added area stays 0, open to drawing.
        for (int y = 0; y < oldHeight; ++y)
            std::memcpy(mask.Buffer + ptrdiff_t(y) * mask.Pitch, oldBuffer + ptrdiff_t(y) * oldPitch, size_t(oldWidth));
        Memory_Free(oldBuffer);
        if (GraphicsState.HardwareInUse) {
            Mask_Hw_CreateScreenStep3(oldWidth, oldHeight);
        } else if (oldLayerValid) {
            MemImg_CopyRect(&mask.WorkLayer, &oldLayer, nullptr, 0, 0);
            MemImg_Release(&oldLayer);
        }
    }
    // A draw destination that pointed at the old layer follows it.
    if (mask.On && !GraphicsState.HardwareInUse) GraphicsState.Screen.DrawDestination = &mask.WorkLayer;
    return 0;
}

// Frees the buffers but leaves Created, Wanted and On as they are, unlike Mask_DeleteScreen, so
// that Mask_RecreateMaskScreen can tell what to bring back. The mask contents are lost.
int Mask_ReleaseScreenSurfaces() {
    FreeScreenBuffer();
    ReleaseWorkLayer();
    Mask_Hw_ReleaseScreen();
    return 0;
}

int Mask_RecreateMaskScreen() {
    if (!Mask().TypeInitialised) return -1;
    // Created serves as the create flag, so a program that never made a mask screen gets none
    // here.
    Mask_CreateScreenBuffers(Mask().Created, GraphicsState.Draw.DrawWidth, GraphicsState.Draw.DrawHeight);
    if (Mask().Wanted) Mask_EnableMasking(1);
    return 0;
}

int Mask_EnableMasking(int flag) {
    MASK_STATE& mask = Mask();
    if (!mask.TypeInitialised || mask.Buffer == nullptr) return -1;
    // Runs before the flags change, because the open draw must be composited under the masking
    // state it was drawn with.
    Mask_CloseOpen3DDraw();
    mask.Wanted = flag;
    // Wanted keeps the caller's request, while On also requires a created screen. The drawing
    // functions test On.
    mask.On = flag && mask.Created ? 1 : 0;
    if (GraphicsState.HardwareInUse)
        Mask_Hw_SetUseMaskScreen();
    else
        GraphicsState.Screen.DrawDestination = mask.On && mask.WorkLayerValid ? &mask.WorkLayer
                                                                              : Graphics_DrawScreenImage();
    return 0;
}

// Reports the request last accepted by Mask_EnableMasking, which can be nonzero while On is 0.
int Mask_QueryMaskingEnabled() { return Mask().Wanted; }

int Mask_FillScreen(int flag) {
    MASK_STATE& mask = Mask();
    if (!mask.TypeInitialised || mask.Buffer == nullptr) return -1;
    Window_WaitWhileInactive();
    // Only the rows of the current draw height are filled. With a mask screen 600 rows high and a
    // draw height of 480, rows 480 to 599 keep their bytes.
    int rows = GraphicsState.Draw.DrawHeight;
    if (rows > mask.Height) rows = mask.Height;
    if (rows > 0) std::memset(mask.Buffer, flag ? 0xFF : 0, size_t(mask.Pitch) * size_t(rows));
    if (GraphicsState.HardwareInUse) Mask_Hw_FillMaskScreen(flag);
    return 0;
}

// Combines the handle's bytes into the mask screen with its top left corner at (x, y). A bad
// handle gives -1; a missing mask screen, a handle without data or an area that is clipped away
// gives 0 and changes nothing.
int Mask_DrawMaskData(int x, int y, int mask, int combineType) {
    const MASK_HANDLE* record = ResolveMask(mask);
    if (record == nullptr) return -1;
    MASK_STATE& state = Mask();
    if (state.Buffer == nullptr || record->Data == nullptr) return 0;
    // The sums are formed in 64 bits because x or y near the int limit would overflow in int,
    // which is undefined behaviour.
    int32_t rect[4] = {x, y, int32_t(int64_t(x) + record->Width), int32_t(int64_t(y) + record->Height)};
    ClipToMaskScreen(rect);
    if (rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
    if (combineType == MASK_COMBINE_AND || combineType == MASK_COMBINE_OR || combineType == MASK_COMBINE_COPY) {
        const int width = rect[2] - rect[0];
        // Skips the part of the mask that was clipped off at the left and top: with x = -10 and
        // the rectangle clipped to start at 0, reading starts at source column 10.
        const int sourceX = rect[0] - x, sourceY = rect[1] - y;
        for (int row = 0; row < rect[3] - rect[1]; ++row) {
            uint8_t* destination = state.Buffer + ptrdiff_t(rect[1] + row) * state.Pitch + rect[0];
            const uint8_t* source = record->Data + ptrdiff_t(sourceY + row) * record->Pitch + sourceX;
            CombineRow(destination, source, width, combineType);
        }
    }
    if (GraphicsState.HardwareInUse) Mask_Hw_UpdateMaskTexture(rect);
    return 0;
}

int Mask_QuerySize(int* width, int* height, int mask) {
    const MASK_HANDLE* record = ResolveMask(mask);
    if (record == nullptr) return -1;
    if (width != nullptr) *width = record->Width;
    if (height != nullptr) *height = record->Height;
    return 0;
}

// Allocates zeroed mask rows with the padded pitch. On failure the outputs are left untouched; on
// success the caller owns the block, which for a handle is freed in Mask_OnDeleteHandle.
int Mask_AllocData(uint8_t** data, int* pitch, int width, int height, int* dataSet) {
    if (width <= 0 || height <= 0) return -1;
    const int rowBytes = MaskRowBytes(width);
    auto* bytes = static_cast<uint8_t*>(Memory_AllocZeroed(size_t(rowBytes) * size_t(height), __FILE__, __LINE__));
    if (bytes == nullptr) return -1;
    *data = bytes;
    *pitch = rowBytes;
    if (dataSet != nullptr) *dataSet = 1;
    return 0;
}

// Fills the whole mask from the image area starting at (sourceX, sourceY). The record must already
// have its size and data, and the area must lie entirely inside the image; nothing is cropped.
int Mask_SetDataFromBaseImage(const BASEIMAGE* image, int sourceX, int sourceY, int mask) {
    MASK_HANDLE* record = reinterpret_cast<MASK_HANDLE*>(Handle_GetInfo(mask));
    if (record == nullptr || record->Data == nullptr || image == nullptr) return -1;
    if (sourceX < 0 || sourceY < 0 || int64_t(sourceX) + record->Width > image->Width ||
        int64_t(sourceY) + record->Height > image->Height)
        return -1;
    // The mask byte is the first byte of each pixel of the image's 24- or
    // 32-bit RGB form: other formats are converted to it first.
    BASEIMAGE converted{};
    const BASEIMAGE* source = image;
    if (!IsByteRgb(image->Format)) {
        if (BaseImage_CreateRgb8(image->Width, image->Height, &converted) != 0) return -1;
        if (BaseImage_BlitWhole(0, 0, const_cast<BASEIMAGE*>(image), &converted) != 0) {
            BaseImage_Release(&converted);
            return -1;
        }
        source = &converted;
    }
    // The source is now in 24- or 32-bit form, so this is 3 or 4 and the loop takes the blue byte
    // of each pixel.
    const int step = source->Format.BytesPerPixel;
    for (int y = 0; y < record->Height; ++y) {
        const uint8_t* in = static_cast<const uint8_t*>(source->Pixels) + ptrdiff_t(sourceY + y) * source->Pitch +
                            ptrdiff_t(sourceX) * step;
        uint8_t* out = record->Data + ptrdiff_t(y) * record->Pitch;
        for (int x = 0; x < record->Width; ++x) out[x] = in[ptrdiff_t(x) * step];
    }
    if (source == &converted) BaseImage_Release(&converted);
    return 0;
}

int Mask_LoadFromFile(const char* path) {
    char16_t fixed[GRAPHICS_SHORT_PATH_UNITS];
    char16_t* allocated = nullptr;
    const char16_t* wide = Graphics_NarrowPathToWide(path, fixed, sizeof(fixed), &allocated);
    if (wide == nullptr) return -1;
    const int handle = Mask_LoadCore(wide, System_GetUseASyncLoadFlag());
    // Can be freed even when the load was only queued, since QueueMaskLoad packs its own copy of
    // the path.
    Memory_Free(allocated);
    return handle;
}

namespace {

// In bytes; the path array holds half as many char16_t units.
constexpr size_t MASK_FULL_PATH_BYTES = 2048;

void MaskLoadOnLoaderThread(ASYNC_LOAD_DATA* data) { Mask_LoadAsyncCallback(data); }

// Queues the load of (handle, full path) on the loader threads.
int QueueMaskLoad(int handle, const char16_t* path) {
    char16_t full[MASK_FULL_PATH_BYTES / 2];
    if (File_BuildFullPath(path, full, sizeof full, nullptr) != 0) return -1;
    int bytes = 0;
    // Packing into a null buffer only adds up the size. The second round below writes the same
    // values in the same order, and Mask_LoadAsyncCallback must unpack them in that order too.
    ASyncLoad_PackInt(nullptr, &bytes, handle);
    if (ASyncLoad_PackString(nullptr, &bytes, full) != 0) return -1;
    ASYNC_LOAD_DATA* data = ASyncLoad_AllocData(bytes);
    if (data == nullptr) return -1;
    int offset = 0;
    ASyncLoad_PackInt(ASyncLoad_GetDataBuffer(data), &offset, handle);
    ASyncLoad_PackString(ASyncLoad_GetDataBuffer(data), &offset, full);
    // Set before queuing, as a loader thread may take up the load as soon as it is queued.
    data->Callback = MaskLoadOnLoaderThread;
    return Handle_QueueASyncLoad(handle, data);
}

}  // namespace

// Returns a new mask handle or -1, deleting the handle again if loading or queuing fails. For a
// queued load a valid handle means only that the load was queued; a file that cannot be read shows
// up later, when the handle disappears.
int Mask_LoadCore(const char16_t* path, int asyncFlag) {
    const int handle = Handle_Add(HANDLE_TYPE_MASK, 0, -1);
    if (handle < 0) return -1;
    const bool queue = asyncFlag && ASyncLoadState.Initialised;
    const int result = queue ? QueueMaskLoad(handle, path) : Mask_LoadFileIntoHandle(handle, path);
    if (result < 0) {
        Handle_Delete(handle);
        return -1;
    }
    return handle;
}

int Mask_LoadAsyncCallback(void* loadData) {
    auto* data = static_cast<ASYNC_LOAD_DATA*>(loadData);
    const uint8_t* parameters = ASyncLoad_GetDataBuffer(data);
    int offset = 0;
    const int handle = ASyncLoad_UnpackInt(parameters, &offset);
    const char16_t* path = ASyncLoad_UnpackString(parameters, &offset);
    const int result = Mask_LoadFileIntoHandle(handle, path);
    // A failed load's handle goes in the same step that ends the load, so
    // that whoever sees the load finished sees the handle gone.
    if (HANDLE_HEADER* header = Handle_GetInfo(handle); header != nullptr && result < 0) header->DeleteRequest = 1;
    // Runs after success and failure alike, and last, because the load counts as pending until
    // then.
    Handle_DecASyncLoadCount(handle);
    return result < 0 ? -1 : 0;
}

int Mask_LoadFileIntoHandle(int mask, const char16_t* path) {
    MASK_HANDLE* record = reinterpret_cast<MASK_HANDLE*>(Handle_GetInfo(mask));
    if (record == nullptr) return -1;
    BASEIMAGE image{};
    if (BaseImage_Load(path, nullptr, 0, 0, 0, 0, 0, &image, nullptr, nullptr) < 0) return -1;
    // Images of a nonzero Kind are decoded to plain pixels first, since the mask bytes are read
    // straight from pixel memory.
    if (image.Format.Kind != 0 && BaseImage_DecodeToPlain(&image, 1) < 0) {
        BaseImage_Release(&image);
        return -1;
    }
    if (Mask_AllocData(&record->Data, &record->Pitch, image.Width, image.Height, &record->DataSet) != 0) {
        BaseImage_Release(&image);
        return -1;
    }
    // The size must be in the record before Mask_SetDataFromBaseImage, which takes the area to
    // copy from it. If that copy fails, the allocated data stays with the record until the handle
    // is deleted.
    record->Width = image.Width;
    record->Height = image.Height;
    const int result = Mask_SetDataFromBaseImage(&image, 0, 0, mask);
    BaseImage_Release(&image);
    return result < 0 ? -1 : mask;
}

int Mask_DeleteAllMasks() {
    if (!Mask().TypeInitialised) return -1;
    Handle_DeleteAllOfType(HANDLE_TYPE_MASK, nullptr);
    return 0;
}

// Frees what Mask_AllocData gave the record. The cast relies on the handle header being the start
// of MASK_HANDLE.
int Mask_OnDeleteHandle(HANDLE_HEADER* header) {
    auto* record = reinterpret_cast<MASK_HANDLE*>(header);
    Memory_Free(record->Data);
    record->Data = nullptr;
    record->DataSet = 0;
    return 0;
}

// Begin and end calls nest, and only the outermost pair does any work: the first begin raises
// Depth to 1 and copies the target, an inner pair moves it to 2 and back, and the last end brings
// it to 0 and composites.
int Mask_BeginMaskedDraw(int left, int top, int right, int bottom) {
    MASK_STATE& mask = Mask();
    Mask_CloseOpen3DDraw();
    mask.Depth += 1;
    if (mask.Depth != 1) return 0;
    int32_t rect[4] = {left, top, right, bottom};
    ClipToMaskScreen(rect);
    if (GraphicsState.HardwareInUse) {
        Mask_Hw_BeginMaskedDraw(rect);
    } else if (mask.On && mask.WorkLayerValid && rect[2] > rect[0] && rect[3] > rect[1]) {
        // Starts the layer from the target's present pixels. Without this, the composite would
        // write stale layer pixels wherever the mask is 0 and the draw touched nothing.
        MemImg_CopyRect(&mask.WorkLayer, Graphics_DrawScreenImage(), rect, rect[0], rect[1]);
    }
    return 0;
}

int Mask_EndMaskedDraw(int left, int top, int right, int bottom) {
    MASK_STATE& mask = Mask();
    // An end without a begin is ignored, which keeps Depth from going negative and upsetting later
    // pairs.
    if (mask.Depth <= 0) return 0;
    mask.Depth -= 1;
    if (mask.Depth != 0) return 0;
    // The area comes from the outermost end, not from its begin. Layer pixels outside the area
    // copied at the begin were not refreshed, so the two calls should agree on the rectangle.
    int32_t rect[4] = {left, top, right, bottom};
    ClipToMaskScreen(rect);
    if (rect[2] <= rect[0] || rect[3] <= rect[1]) return 0;
    if (GraphicsState.HardwareInUse)
        Mask_Hw_EndMaskedDraw(rect);
    else if (mask.On && mask.WorkLayerValid)
        CompositeThroughMask(Graphics_DrawScreenImage(), &mask.WorkLayer, rect);
    return 0;
}

}  // namespace Tovix
