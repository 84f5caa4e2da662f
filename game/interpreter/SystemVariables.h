// What the system variables and strings reach outside the state records: the
// window, the mouse, sound, the map view, downloads and the key names. The
// game's start-up fills every entry (startup/InterpreterLinks.cpp); the idle
// record stands for a program with no window, no sound and no map.
#pragma once
#include <cstdint>
#include <string>

struct Game_SystemState;

struct Game_MapView {
    int32_t ScrollX = 0, ScrollY = 0;  // quarter pixels
    int32_t Width = 0, Height = 0;     // cells
    bool LoopsX = false, LoopsY = false;
};

struct Game_SystemVariableHooks {
    // False when no map is active.
    bool (*GetMapView)(Game_MapView* view);
    void (*SetMapScroll)(int32_t scrollX, int32_t scrollY);
    // 1 while the player stands between cells (also stored in its Moving).
    int32_t (*PlayerBetweenCells)();
    // The fog and panorama of the settings load at once, so that the speeds
    // a script writes next are not overwritten by the image list's at the
    // next draw; nothing without a map scene.
    void (*LoadFog)();
    void (*LoadPanorama)();
    // Game pixels: the pointer moves there, and the input record reads the
    // new position before the next poll.
    void (*SetMousePosition)(int32_t x, int32_t y);
    void (*ApplyCursorVisible)(bool visible);
    int32_t (*WindowActive)();
    int32_t (*HardwareAccelerated)();
    int32_t (*WindowScalePercent)();
    void (*SetWindowScale)(int32_t percent);
    int32_t (*WindowMode)();
    void (*SetWindowMode)(int32_t mode);
    // Download progress values 0-5 (system variables 43-48) and status.
    int32_t (*DownloadValue)(int32_t index);
    int32_t (*DownloadStatus)();
    void (*AbortDownload)();
    // The sound manager: 96/98 frequencies, and the volume and frequency
    // changes of 95-101.
    int32_t (*SoundFrequency)(int32_t kind);
    void (*SetSoundFrequency)(int32_t kind, int32_t percent);
    void (*SetSoundVolume)(int32_t kind, int32_t percent);
    void (*ScaleSoundVolume)(int32_t kind, int32_t percent);
    void (*ClearFontCaches)();
    // Configurable key 0-2 of `state` takes a keyboard code (100-355) or a
    // pad code (301-320); a key that held it takes the old one, and a code
    // out of range is reported in test play.
    void (*SetKeyConfig)(int32_t code, int32_t key, bool keyboard, Game_SystemState* state);
    // Configurable key 0-2 of `state`: its keyboard code, or its pad button
    // as a code 301-315 (0 for any other button).
    int32_t (*KeyConfig)(int32_t key, bool keyboard, const Game_SystemState* state);
    // The display name of configurable key 0-2: its keyboard key, or with
    // `keyboard` false its pad button.
    std::string (*KeyConfigName)(int32_t key, bool keyboard);
    // Game.ini's proxy (0) and proxy port (1) texts.
    std::string (*ProxySetting)(int32_t which);
    void (*SetProxySetting)(int32_t which, const std::string& text);
};
extern Game_SystemVariableHooks SystemVariableHooks;
extern const Game_SystemVariableHooks IdleSystemVariableHooks;

// The clock mode (75: 1 universal time) and offset in seconds (83); both 0
// from start.
extern int32_t ClockMode;
extern int32_t ClockOffsetSeconds;
