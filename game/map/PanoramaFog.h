// The two full-screen image layers of the map scene: the panorama under
// everything and the fog over everything. Each shows one image tiled with
// wrap-around, shifted by an offset that moves by the layer's speed every
// frame and can follow the map scroll at a fraction of its speed. Offsets
// count 1/8 pixel.
#pragma once
#include <cstdint>

// One layer's drawing record; the settings stay in the system state.
struct Game_ImageLayer {
    int32_t NumberInUse = -1;
    int32_t GraphicIndex = -1;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    int32_t AccumulatedX = 0;
    int32_t AccumulatedY = 0;
};

struct Game_Panorama : Game_ImageLayer {};
struct Game_Fog : Game_ImageLayer {};

// Back to "nothing loaded": the next draw loads from the settings.
void ResetImageLayer(Game_ImageLayer& layer);

void LoadPanoramaByNumber(Game_Panorama& panorama);
void LoadFogByNumber(Game_Fog& fog);
void LoadPanoramaFile(Game_Panorama& panorama);
void LoadFogFile(Game_Fog& fog);
void UpdatePanoramaScroll(Game_Panorama& panorama);
void UpdateFogScroll(Game_Fog& fog);
void DrawPanorama(Game_Panorama& panorama);
void DrawFog(Game_Fog& fog);
