// The platform contract: everything a back end (Windows/, or the headless
// POSIX stand-in in Headless/) provides to the portable modules, one section
// per module. Every function here is named <Module>Platform_<Verb>, both back
// ends define exactly this set, and no other header declares back-end
// functions. Back ends do the platform work only: log lines, error codes and
// decisions stay in the portable modules that call them.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Tovix {

struct DATEDATA;
struct DISPLAY_MODE;
struct GRAPHICS_PRESENT;
struct GRAPHICS_BACKEND;
struct FILE_FIND_RECORD;
template <typename Char>
struct FIND_INFO_T;
using FIND_INFO = FIND_INFO_T<char16_t>;
struct LOCK_RECORD;
struct SOUND_CONVERTER;
struct SOUND_OUTPUT_TABLE;
struct MIDI_OUTPUT_TABLE;
struct SOUND_PIECE_CODEC;
struct THREAD_RECORD;
struct WINDOW_RECT;
struct BASEIMAGE;
struct FONT_HANDLE;
struct FONT_CREATE_SETTINGS;
struct FONT_ENUM_REQUEST;
struct FONT_GLYPH;
struct DIB_INFO;
struct PIXEL_FORMAT;
struct STREAM_DATA;
struct HTTP_CLIENT;
struct NETWORK_CALLS;
using TOOL_WINDOW_PROCEDURE = intptr_t (*)(void* window, uint32_t message, uintptr_t first, intptr_t second);
using MONITOR_ENUM_CALLBACK = int (*)(void* monitor, void* deviceContext, const WINDOW_RECT* rectangle,
                                      void* context);
using IMAGE_LOADER = int (*)(STREAM_DATA* stream, BASEIMAGE* image, int formatOnly);

// ---- Entry: the platform's entry points -------------------------------------
// Makes them available (on Windows: loads the entry-point table at first use)
// and gives them back at the end of the library.
void EntryPlatform_EnsureLoaded();
void EntryPlatform_Release();

// ---- Process: its end -------------------------------------------------------
// Ends the process with the code; never returns.
[[noreturn]] void ProcessPlatform_Exit(int code);
// The running program's file path into the buffer: 0, or -1 (the buffer
// then holds an empty text).
int ProcessPlatform_GetProgramPath(char16_t* buffer, size_t bytes);

// ---- CodePage: the system's text converter ----------------------------------
// The system's OEM code page, from which the default char format is chosen.
int CodePagePlatform_GetOem();
// Decodes one row of a code page with the system's converter, each entry as
// a terminated text: lead 0 gives the single bytes (i, 0), another lead the
// pairs (lead, i, 0). Writes the first UTF-16 unit of each, or 0 where the
// converter finds an invalid character.
void CodePagePlatform_DecodeRow(int codePage, int lead, uint16_t units[256]);

// ---- Page: memory for the library heaps -------------------------------------
// Commits read-write pages of at least `bytes` and gives their address and
// the region's whole size (0), or -1. The pages arrive filled with zeros.
int PagePlatform_Obtain(size_t bytes, void** address, size_t* regionBytes);
void PagePlatform_Release(void* address, size_t regionBytes);

// ---- Lock: the re-entrant section inside a LOCK_RECORD (TvThread.h) ---------
// Only the section itself: the record of the taker is kept by the portable
// CriticalSection_ functions.
void LockPlatform_Initialize(LOCK_RECORD* lock);
void LockPlatform_Enter(LOCK_RECORD* lock);
void LockPlatform_Leave(LOCK_RECORD* lock);
void LockPlatform_Delete(LOCK_RECORD* lock);

// ---- Thread: threads of a THREAD_RECORD (TvThread.h) ------------------------
// Creates a thread that runs Thread_Run(record) and stores its handle and ID
// in the record; 0, or -1 when no thread could be made.
int ThreadPlatform_Create(THREAD_RECORD* record);
// Lowers the thread's suspend count; 1 when it had been suspended (or the
// call failed), 0 when it was not.
int ThreadPlatform_Resume(THREAD_RECORD* record);
// Suspends the calling library thread until it is resumed.
void ThreadPlatform_SuspendSelf();
// Levels as THREAD_PRIORITY_LEVEL_*, already checked by the caller.
void ThreadPlatform_SetPriority(THREAD_RECORD* record, int level);
// The thread's level, or -1 when it is none of the levels.
int ThreadPlatform_GetPriority(THREAD_RECORD* record);
void ThreadPlatform_Sleep(int milliseconds);
// Lets go of the thread's handle without waiting for the thread.
void ThreadPlatform_Close(THREAD_RECORD* record);
uint32_t ThreadPlatform_GetCurrentId();

// ---- Event: manual-reset events ---------------------------------------------
// Created not signalled unless asked.
using PLATFORM_EVENT = void*;
PLATFORM_EVENT EventPlatform_Create(int signalled = 0);
void EventPlatform_Set(PLATFORM_EVENT event);
void EventPlatform_Reset(PLATFORM_EVENT event);
void EventPlatform_Wait(PLATFORM_EVENT event);
// 1 when the event is signalled within the time (-1: no limit), else 0.
int EventPlatform_TimedWait(PLATFORM_EVENT event, int milliseconds);
void EventPlatform_Close(PLATFORM_EVENT event);

// ---- Timer: the multimedia millisecond timer and the performance counter ----
bool TimerPlatform_HasMultimediaTimer();
uint32_t TimerPlatform_GetMultimediaTime();
// Smallest period the multimedia timer supports, in milliseconds; raises the
// timer to it.
uint32_t TimerPlatform_BeginPeriod();
void TimerPlatform_EndPeriod(uint32_t period);
uint64_t TimerPlatform_QueryFrequency();
uint64_t TimerPlatform_QueryCounter();

// ---- Date: local date and time ----------------------------------------------
void DatePlatform_GetLocal(DATEDATA* date);
// Converts a Windows file time (100 ns units since 1601, UTC) to local time.
void DatePlatform_FromFileTime(uint64_t fileTime, DATEDATA* date);

// ---- File: files and directories; paths are UTF-16 --------------------------
// Raw read-only files under the read access of TvFile.h (FilePlatform_OpenRead
// and its companions, portable): the file, or -1 when the open fails.
intptr_t FilePlatform_OpenRaw(const char16_t* path, int64_t* size);
size_t FilePlatform_ReadRaw(intptr_t file, void* destination, size_t bytes);
int FilePlatform_SeekRaw(intptr_t file, int64_t position);
int FilePlatform_CloseRaw(intptr_t file);
// A value that changes whenever an entry of the folder is added, removed or
// renamed: 0 and the value, or -1 when the folder is not there or changed so
// lately that a further change could leave the value as it is.
int FilePlatform_GetFolderStamp(const char16_t* folder, uint64_t* stamp);
// Directory searches; the find record holds the platform's search. 0 or -1.
int FilePlatform_FindFirst(FILE_FIND_RECORD* find, const char16_t* pattern, FIND_INFO* info);
int FilePlatform_FindNext(FILE_FIND_RECORD* find, FIND_INFO* info);
int FilePlatform_FindClose(FILE_FIND_RECORD* find);
// The process's current directory, UTF-16 both ways: 0, or -1 (the buffer
// then holds an empty text).
int FilePlatform_GetCurrentDirectory(char16_t* buffer, size_t bytes);
int FilePlatform_SetCurrentDirectory(const char16_t* path);
// Write-only files: the open deletes the file and creates it new (null on
// failure); seek origins 0 start, 1 current, 2 end.
void* FilePlatform_OpenWrite(const char16_t* path);
int FilePlatform_SeekWrite(void* file, int64_t offset, int origin);
int FilePlatform_Write(void* file, const void* data, size_t bytes, size_t* written);
// Puts what was written on the disk: 0 or -1.
int FilePlatform_FlushWrite(void* file);
// Starts a written range on its way to the disk without waiting: 0 or -1.
int FilePlatform_StartWriteBack(void* file, int64_t offset, int64_t bytes);
int FilePlatform_CloseWrite(void* file);
int FilePlatform_DeleteFile(const char16_t* path);
// Renames a file, replacing the destination when it exists: 0 or -1.
int FilePlatform_ReplaceFile(const char16_t* from, const char16_t* to);
// A new write-only file under a unique name in the temporary folder, with
// ".extension" appended when one is given; its path goes to the buffer when
// one is given. Null on failure.
void* FilePlatform_CreateTemporaryFile(char16_t* path, size_t pathBytes, const char16_t* extension);

// ---- Image: the platform's image decoder, bitmaps and file replacement ------
// Makes the platform decoder's factory: 0, or -1 where there is none.
int ImagePlatform_CreateDecoderFactory();
void ImagePlatform_ReleaseDecoderFactory();
// The platform's loaders, tried after the library's own; their number goes
// to `count` (0 where there are none).
const IMAGE_LOADER* ImagePlatform_GetLoaders(int* count);
// Results of the bitmap conversions.
enum IMAGE_PLATFORM_RESULT {
    IMAGE_PLATFORM_OK,
    IMAGE_PLATFORM_UNSUPPORTED,  // no bitmap layer on this platform
    IMAGE_PLATFORM_NO_SECTION,   // the bitmap section could not be made
    IMAGE_PLATFORM_NO_BITS,      // the section has no bits
    IMAGE_PLATFORM_NO_MEMORY,
    IMAGE_PLATFORM_DRAW_FAILED,  // the platform could not draw the variant
};
// Draws a DIB of any variant the platform knows into a new top-down 24-bit
// buffer (Memory_Alloc; rows of `*pitch` bytes, a multiple of 4).
int ImagePlatform_DibTo24Bit(const DIB_INFO* info, const void* bits, int width, int height,
                             void** pixels, int* pitch);
// Builds a platform bitmap (a DIB section) of the described layout and draws
// the source DIB into it, mirrored left to right when asked. The bitmap, or
// null with the reason in `result`.
void* ImagePlatform_CreateDibSection(const DIB_INFO* layout, const DIB_INFO* source,
                                     const void* bits, int mirror, int* result);

// ---- Log: the log file ------------------------------------------------------
// Creates the file anew with the UTF-8 byte-order mark (0; a file that
// cannot be made is not reported: later lines are then lost).
int LogPlatform_CreateFile(const char16_t* path);
// Appends the line's UTF-8 bytes (converted by the caller) and passes the
// wide line to the debugger where there is one; -1 when the multimedia
// library is missing.
int LogPlatform_AppendLine(const char16_t* path, const char16_t* line, const char* utf8, size_t bytes);

// ---- Display: the monitors and their display modes --------------------------
// Builds the display table through the shared steps of TvGraphics.h (table,
// mode lists, a log line per monitor); 0, or -1 when memory runs out.
int DisplayPlatform_Setup();
// Hands every monitor's rectangle (desktop coordinates) to the callback in
// the system's order, with the monitor's handle and no device context,
// until the callback answers 0.
void DisplayPlatform_EnumMonitors(MONITOR_ENUM_CALLBACK callback, void* context);
// The rectangle of the monitor nearest to the desktop point: 0, or -1.
int DisplayPlatform_GetNearestMonitorRect(int x, int y, WINDOW_RECT* rect);

// ---- Graphics: the software present, vertical blank, refresh timer, back ends
// Copies the software screen to the output window as the record says (the
// portable present decides the geometry); 0, or -1 when no device context
// can be had (nothing drawn).
int GraphicsPlatform_Present(const GRAPHICS_PRESENT& present);
// The vertical-blank object of the software present and of Direct3D 9: made
// (VSYNC_MADE, or why not; a failure leaves none), waited on until the next
// blank begins (at once without one), released. The object itself, or null.
// The pacing around the wait is portable (TvGraphicsVSync.cpp).
enum : int { VSYNC_NOT_INITIALISED = -1, VSYNC_NOT_OBTAINED = 0, VSYNC_MADE = 1 };
int GraphicsPlatform_CreateVSync();
// Ties the object to the main window (the software present's; a window a
// Direct3D 9 device draws into is left untied).
void GraphicsPlatform_TieVSyncToWindow();
void GraphicsPlatform_WaitForVerticalBlank();
void GraphicsPlatform_ReleaseVSync();
void* GraphicsPlatform_GetVSyncObject();
// Starts (1) or kills (0) the front-screen refresh timer on the main window;
// each tick calls Graphics_Win_RefreshTimerProc.
void GraphicsPlatform_SetRefreshTimer(int on);
// Sets the full-screen display mode (0 or -1), or puts the desktop's own
// mode back.
int GraphicsPlatform_ChangeDisplayMode(const DISPLAY_MODE& mode);
void GraphicsPlatform_RestoreDisplayMode();
// The refresh rate of the display that shows the main window, -1 when no
// device context can be had.
int GraphicsPlatform_GetRefreshRate();
// The table of the hardware back end a selector value names (TvGraphics.h),
// or null where the platform offers none. Each back end fills its table in
// its own file; the portable code names no back-end function.
const GRAPHICS_BACKEND* GraphicsPlatform_GetBackend(int api);
// The packed text of a back end's built-in filter shader set (set 0 the
// archive of named programs, 1 the per-channel select programs;
// TvShaderArchive.h), or null where the platform carries none.
const char* GraphicsPlatform_FilterShaderCode(int api, int set);

// ---- Window: the main window and the desktop --------------------------------
// The window's state is WindowState (TvWindow.h); the creation steps run in
// this order from Window_Initialize, which logs and decides.
// Registers the window class; 0, or -1.
int WindowPlatform_RegisterClass();
// Creates the window for the current mode on the monitor area, sets
// WindowState.MainWindow and the client rectangle; 0, or -1. In window mode
// the frame is the outer rectangle centred on the monitor.
int WindowPlatform_CreateWindow(const WINDOW_RECT& monitor, WINDOW_RECT* frame);
// Shows the new window (before its flags are reset).
void WindowPlatform_ShowWindow();
// Applies the input-method state and brings the window up.
void WindowPlatform_FinishCreate();
// Takes every pending message and dispatches it; returns how many were
// handled. Stops as soon as a quit is requested.
int WindowPlatform_DrainMessages();
void WindowPlatform_PostClose();
// Unregisters the class and destroys what is left of the window.
void WindowPlatform_DestroyRemains();
int WindowPlatform_FindOtherInstance();
int WindowPlatform_DesktopColorBits();
int WindowPlatform_GetScreenSaverActive();
void WindowPlatform_SetScreenSaverActive(int active);
// Physical memory in bytes; 0, or -1 when the system does not tell.
int WindowPlatform_GetMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes);
// The working set of the program's own process in bytes; 0, or -1 when the
// system does not tell.
int WindowPlatform_GetProcessMemory(uint64_t* workingSetBytes);
int WindowPlatform_GetProcessorCount();
// The English name of the language of the system's default locale
// ("Japanese", "English", ...), empty when the system does not tell.
void WindowPlatform_GetLocaleLanguageName(char16_t* name, size_t nameBytes);
// The system's name and, when known, its build (else -1) and service pack.
void WindowPlatform_GetSystemName(char16_t* name, size_t nameBytes, char16_t* service, size_t serviceBytes,
                                  int* build);
int WindowPlatform_ComInitialize();
void WindowPlatform_ComTerminate();
void WindowPlatform_SetTitle(const char16_t* title);
// Sends the main window a system command (WINDOW_COMMAND_*) as its window
// menu would; the message hook sees it before the window acts on it.
void WindowPlatform_SendSystemCommand(uint32_t command);
// Gives the window the style of the current mode (Window_ApplyStyle logs
// around it and sets the pointer).
void WindowPlatform_ApplyStyle(int reposition);
void WindowPlatform_ProcessResize();
// The desktop's metrics without the display table (any output may be null).
void WindowPlatform_GetDesktopMetrics(int* width, int* height, int* colorBits, int* refreshRate, int* dpiX,
                                      int* dpiY);
void WindowPlatform_FillPaintRect(void* deviceContext, const WINDOW_RECT& rect, int colorSet, int red, int green,
                                  int blue);
// The drawing context of the target window's client area outside a paint
// (null when none can be had), and its release.
void* WindowPlatform_GetClientContext();
void WindowPlatform_ReleaseClientContext(void* deviceContext);
int WindowPlatform_GetCursorPos(int* x, int* y);
int WindowPlatform_GetWindowCorner(int* x, int* y);
void WindowPlatform_ShowCursor(int visible);
// Keeps the cursor inside the rectangle (desktop coordinates); null frees it.
void WindowPlatform_ClipCursor(const WINDOW_RECT* rect);
// The system's version numbers; -1 when the system does not tell.
int WindowPlatform_GetSystemVersion(int* major, int* minor, int* build, int* platformId);
void WindowPlatform_SetAbsoluteForeground(void* window, int topmost);
// Switches desktop composition; 1 when the system offers the switch, else 0.
int WindowPlatform_EnableComposition(int enable);
void WindowPlatform_SetTopmost(int topmost);
// Minimises the main window (a full-screen game that lost the display).
void WindowPlatform_Minimise();
// A modal message box (owned by the main window when there is one) with the
// buttons MESSAGE_BOX_OK or MESSAGE_BOX_OK_CANCEL (TvWindow.h); the answer
// MESSAGE_BOX_ANSWER_OK or MESSAGE_BOX_ANSWER_CANCEL.
int WindowPlatform_MessageBox(const char16_t* text, const char16_t* caption, int buttons);

// ---- Clipboard: UTF-16 text -------------------------------------------------
// With a null buffer: the bytes the text needs plus one; with a buffer: 0.
// -1 when the clipboard holds no text.
int ClipboardPlatform_GetText(char16_t* buffer);
int ClipboardPlatform_SetText(const char16_t* text);

// ---- ToolWindow: the program's own dialogs beside the main window ---------
// A modeless dialog made from a dialog resource of the module `instance`
// (null: the running program), owned by `owner`; its procedure sees the
// window system's messages in the system's own numbering (TvToolWindow.h)
// and its controls are named by their resource numbers. The window, or
// null when it cannot be made. Texts are UTF-16.
void* ToolWindowPlatform_CreateDialog(void* instance, int resource, void* owner, TOOL_WINDOW_PROCEDURE procedure);
void ToolWindowPlatform_Destroy(void* window);
// The outer rectangle of a tool window or of the main window, desktop
// coordinates: 0, or -1.
int ToolWindowPlatform_GetRect(void* window, WINDOW_RECT* rect);
// Moves the window to (x, y), its size and stacking kept.
void ToolWindowPlatform_Move(void* window, int x, int y);
void ToolWindowPlatform_Show(void* window);
void ToolWindowPlatform_Focus(void* window);
void ToolWindowPlatform_SetControlText(void* window, int control, const char16_t* text);
// The position of a control's horizontal scroll bar.
int ToolWindowPlatform_GetHorizontalScroll(void* window, int control);
// Switches a control's repainting off (0) or on (1).
void ToolWindowPlatform_SetRedraw(void* window, int control, int redraw);
// Scrolls a multi-line edit control by characters across and lines down.
void ToolWindowPlatform_ScrollLines(void* window, int control, int characters, int lines);

// ---- Shell: opening files and starting programs -----------------------------
// Opens the file with the program the system associates with it, for the
// owner window; 0, or -1.
int ShellPlatform_OpenFile(const char16_t* path, void* owner);
// Starts the program with the parameters in the normal show state; 0, or -1.
int ShellPlatform_StartProgram(const char16_t* program, const char16_t* parameters);

// ---- Ime: the input method --------------------------------------------------
void ImePlatform_SetEnabled(int enabled);
// Start-up and shut-down of the input-method state with the library; at
// start a disabled input method has the window's context taken away.
void ImePlatform_StartUp();
void ImePlatform_ShutDown();
void ImePlatform_CancelComposition();
// One step (1-4) of the reactivation that KeyInput_ProcessFrame walks
// through: the composition saved and cancelled, the method closed, opened,
// and the composition put back.
void ImePlatform_ReactivationStep(int step);
// Tells the input method how the candidate window pages: lines a page and
// the first candidate of the page shown.
void ImePlatform_SetCandidatePaging(int pageSize, int pageStart);

// ---- Input: keyboard, mouse and pad devices ---------------------------------
// The state lives in InputState, InputSystem and Joypads (TvInput.h,
// TvInputPad.h); the back end fills it.
// Starts the devices and detects the pads; 0.
int InputPlatform_Initialize();
// Releases the devices; 0, or -1.
int InputPlatform_Terminate();
// Detects the pads again (Joypad_Release first); 0, or -1 when the device
// layer is not there.
int InputPlatform_SetupPads();
// Releases the pads' device objects; the records are cleared by the caller.
void InputPlatform_ReleasePads();
// Refreshes InputState.KeyTable; pump non-zero runs one message pass first.
// 1 when the keyboard was read, 0 when not (same ms, end request, no device).
int InputPlatform_ReadKeyboard(int pump);
int InputPlatform_ReadMouseButtons();
// Whole wheel notches of the sum the back end keeps (see Mouse_GetWheelDelta).
int InputPlatform_ReadWheel(int clear);
// Reads pad index (0-based) into its record; 0, or -1 when the read ended
// early (an end request during recovery).
int InputPlatform_ReadPad(int index);
// 1 when motor 0 or 1 of the pad has something to drive it.
int InputPlatform_CanVibrate(int index, int motor);
// Gives a device pad its dead zone (the record's fixed value).
void InputPlatform_ApplyDeadZone(int index);
// XInput speeds 0..65535 to a pad's motors; 0, or -1 (no entry, failed).
int InputPlatform_SendXInputVibration(int index, int left, int right);
// A device pad's motor effect: magnitude 0..10000, start (1) keeps it
// running, stop (1) halts it first.
void InputPlatform_SetEffect(int index, int motor, int magnitude, int start, int stop);
// 1 when the device layer is meant to be in use but its object is gone.
int InputPlatform_DeviceLayerLost();
// Re-acquires the devices after the window's activation changed.
void InputPlatform_OnActivate();
void InputPlatform_SetCursorPos(int x, int y);
// 1 when the system reports Print Screen down at this moment, 0 otherwise:
// the system takes that key for itself, so the keyboard device may never
// show it held.
int InputPlatform_PrintScreenDown();

// ---- Sound: the sound output -------------------------------------------------
// The output the sound system opens when the program chose none.
const SOUND_OUTPUT_TABLE* SoundPlatform_GetDefaultOutput();
// The piece decoder of the system's codecs (kind 3), or null.
const SOUND_PIECE_CODEC* SoundPlatform_GetPieceCodec();
// The system's media decoders, each set up as the one kind asked for: kind 4
// (an MP3 decoded whole at set-up into the converter's PCM block) or kind 5
// (decoding while playing). 0, or -1 when the kind is missing or refuses the
// source.
int SoundPlatform_SetupMediaDecoder(SOUND_CONVERTER* converter, int kind);
// Kind 5's decode step (0 or -1: no more data), seek, decoded size and release.
int SoundPlatform_RunMediaDecoder(SOUND_CONVERTER* converter);
int SoundPlatform_SeekMediaDecoder(SOUND_CONVERTER* converter, int64_t sample);
int64_t SoundPlatform_GetMediaDecoderDestSize(SOUND_CONVERTER* converter);
void SoundPlatform_TerminateMediaDecoder(SOUND_CONVERTER* converter);
// The MIDI output the music handles play through, or null (no MIDI).
const MIDI_OUTPUT_TABLE* SoundPlatform_GetMidiOutput();

// ---- Movie: clips the platform's media frameworks play ----------------------
// For the movie files the library's own Ogg Theora decoder refuses. A clip is
// the back end's own record. The portable movie layer keeps the handle, the
// clock, the loop and end rules, the sound handle and every log line; the
// back end only opens, decodes and plays. A back end decodes a clip one of
// two ways, named in the open's information:
//  - MOVIE_PLATFORM_FRAMES: frames are decoded on demand by number (the
//    movie layer's clock chooses the number), and the audio is not played by
//    the back end: the movie layer loads it as a sound from `AudioPath`;
//  - MOVIE_PLATFORM_REALTIME: the back end plays the clip, audio included, in
//    real time on its own clock; the movie layer starts, pauses, seeks and
//    asks for the newest frame.
// Times are in 100 ns units. Where no media framework exists (headless), the
// open answers null: the file is not a movie this platform plays.
enum MOVIE_PLATFORM_KIND {
    MOVIE_PLATFORM_FRAMES = 1,
    MOVIE_PLATFORM_REALTIME = 2,
};
constexpr int MOVIE_PLATFORM_PATH_UNITS = 1536;
struct MOVIE_PLATFORM_INFO {
    int32_t Kind;                             // MOVIE_PLATFORM_KIND
    int32_t Width, Height;                    // picture size in pixels
    uint32_t RateNumerator, RateDenominator;  // frames a second as a fraction; numerator 0 when unknown
    int64_t Duration;                         // the clip's length, 0 when unknown
    int32_t FrameCount;                       // 0 when unknown
    int64_t FrameTime;                        // one frame's length (166,666 when the rate is unknown)
    // FRAMES: the file the movie's sound loads from (the path, or the
    // temporary copy of an archived file that the clip owns), empty when the
    // clip has no audio track. REALTIME: empty.
    char16_t AudioPath[MOVIE_PLATFORM_PATH_UNITS];
};
struct MOVIE_PLATFORM_CLIP;
// Opens the movie file at `path` (library path: the file may lie in an
// archive, separators "/" or "\"); an archived file is copied to a temporary
// file that the clip deletes at close. `loadingThread` 1 when called from an
// asynchronous-load thread. Fills `info` and decodes the first frame. The clip,
// or null when no framework of the platform opens the file (every framework
// failure, and always on a platform without one).
MOVIE_PLATFORM_CLIP* MoviePlatform_Open(const char16_t* path, int loadingThread, MOVIE_PLATFORM_INFO* info);
// Stops the clip and frees everything it holds, its temporary copy included.
void MoviePlatform_Close(MOVIE_PLATFORM_CLIP* clip);
// REALTIME clips run and pause (pause keeps the position); FRAMES clips have
// nothing to run and answer 0. 0, or -1 when the framework refuses.
int MoviePlatform_Play(MOVIE_PLATFORM_CLIP* clip);
int MoviePlatform_Pause(MOVIE_PLATFORM_CLIP* clip);
// Moves the clip to the time (from its start); a FRAMES clip delivers the
// frame there at the next fetch. 0, or -1 (outside the clip, refused).
int MoviePlatform_Seek(MOVIE_PLATFORM_CLIP* clip, int64_t time);
// REALTIME: the position the clip has reached, -1 when the framework cannot
// tell. FRAMES: -1 (the movie layer's clock knows it).
int64_t MoviePlatform_Tell(MOVIE_PLATFORM_CLIP* clip);
// REALTIME: 1 while the framework runs the clip, 0 when it stopped or paused
// (at its end too), -1 when it cannot tell. FRAMES: -1.
int MoviePlatform_IsRunning(MOVIE_PLATFORM_CLIP* clip);
// REALTIME: the audio's volume, 0 (silent) .. 10000 (full), already clamped
// by the caller; the play rate (1.0 normal). 0, or -1 when the clip has no
// audio / no rate control. FRAMES: -1 (the movie layer's sound does both).
int MoviePlatform_SetVolume(MOVIE_PLATFORM_CLIP* clip, int volume);
int MoviePlatform_SetRate(MOVIE_PLATFORM_CLIP* clip, double rate);
// Writes a picture into `pixels` (Width x Height, 32-bit XRGB: bytes B, G, R
// and 255, rows `pitch` bytes apart, top row first). FRAMES: the frame of that
// number (0-based, below the frame count; reading forward from the last frame
// decoded, or from a seek when the frame lies behind it). REALTIME: `frame` is
// ignored and the newest picture the framework delivered is written. 1 when a
// picture was written, 0 when there is none new (the same frame as the last
// fetch, or the stream ended: the buffer is left as it was), -1 on a decode
// failure.
int MoviePlatform_FetchFrame(MOVIE_PLATFORM_CLIP* clip, int frame, void* pixels, int pitch);
// The frame's planes as the framework decoded them, for a graphics card that
// converts colour itself: the luma plane (Width x Height bytes) and the chroma
// plane (Width / 2 x Height / 2 pairs of U and V bytes, U first), rows `Pitch`
// bytes apart. They stay the clip's and hold until its next fetch, seek or
// close. FRAMES: as the fetch above, by number, converting nothing: 0, or -1
// when the frame cannot be read (the stream ended, a decode failure).
// REALTIME: -1 (its frames come as pictures only).
struct MOVIE_PLATFORM_PLANES {
    const uint8_t* Luma;
    const uint8_t* Chroma;
    int32_t LumaWidth, LumaHeight, LumaPitch;
    int32_t ChromaWidth, ChromaHeight, ChromaPitch;  // width in U/V pairs, pitch in bytes
};
int MoviePlatform_FetchPlanes(MOVIE_PLATFORM_CLIP* clip, int frame, MOVIE_PLATFORM_PLANES* planes);
// At the library's end, after every clip was closed: stops what the movies
// alone use (frameworks shared with the sound decoders stop later).
void MoviePlatform_Terminate();

// ---- Font: the system's glyph source ----------------------------------------
// Creates the system font of a font record (face, size, thickness, italic,
// character set, supersampled for the high anti-aliasing qualities) and fills
// its metrics and kerning pairs; a data-image font returns 0 at once.
int FontPlatform_Create(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font, int systemCharSet);
int FontPlatform_Terminate(FONT_HANDLE* font);
int FontPlatform_EnumFontNames(FONT_ENUM_REQUEST* request, int perCharSet, int charSet);
int FontPlatform_BeginGlyphDraw(FONT_HANDLE* font);
// Obtains one glyph and hands it to FontCache_RenderGlyph; -1 when the font
// has none for the code point.
int FontPlatform_GetGlyph(FONT_HANDLE* font, FONT_GLYPH* slot, uint32_t code, uint32_t variation,
                          int updateFlag);
int FontPlatform_EndGlyphDraw(FONT_HANDLE* font);
int FontPlatform_CreateCacheDIB(const FONT_CREATE_SETTINGS* settings, FONT_HANDLE* font, void* asyncData);
int FontPlatform_ReleaseCache(FONT_HANDLE* font);
// A font file (.ttf, .ttc) registered for this process alone: its faces are
// found by their family names as installed ones are, until it is removed.
// 0, or -1 when the system does not take the file.
int FontPlatform_AddPrivateFile(const char16_t* path);
int FontPlatform_RemovePrivateFile(const char16_t* path);

// ---- SharedLibrary: outside libraries loaded at run time --------------------
// Loads a library file (UTF-16 path); its module, or null when it does not
// load (headless: there are none).
void* SharedLibraryPlatform_Load(const char16_t* path);
// The address the module exports under that name, or null.
void* SharedLibraryPlatform_FindEntry(void* module, const char* name);
void SharedLibraryPlatform_Free(void* module);

// ---- Http: the platform's internet client (TvHttp.h) -----------------------
// The client of this platform; the same table for the whole run.
const HTTP_CLIENT* HttpPlatform_GetClient();

// ---- Network: the socket calls of the network layer (TvNetwork.h) ----------
// The calls of this platform; the same table for the whole run (headless:
// every call fails, since no socket can be registered for window messages).
const NETWORK_CALLS* NetworkPlatform_GetCalls();

}  // namespace Tovix
