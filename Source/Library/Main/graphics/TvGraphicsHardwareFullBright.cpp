// The full-brightness volume both Direct3D devices upload: the texels are
// the same on either, only the upload is the device's.
#include "TvGraphicsHardware.h"

namespace Tovix {

namespace {

constexpr int MAX_BYTE = 255;
constexpr int WHITE_CORNER = 8;  // near-black colours keep full white

}  // namespace

void RGBToFullBrightRGB(int red, int green, int blue, uint8_t* outRed, uint8_t* outGreen, uint8_t* outBlue) {
    int c[3] = {red > MAX_BYTE ? MAX_BYTE : red, green > MAX_BYTE ? MAX_BYTE : green, blue > MAX_BYTE ? MAX_BYTE : blue};
    uint8_t* out[3] = {outRed, outGreen, outBlue};
    if (c[0] + c[1] + c[2] == 0 || (c[0] == c[1] && c[1] == c[2])) {
        for (uint8_t* o : out) *o = MAX_BYTE;
        return;
    }
    int high = c[0], low = c[0];
    for (int v : c) {
        if (v > high) high = v;
        if (v < low) low = v;
    }
    const int saturation = (high - low) * MAX_BYTE / high;
    for (int i = 0; i < 3; ++i) {
        const int scaled = MAX_BYTE - saturation * (MAX_BYTE - (c[i] - low) * MAX_BYTE / (high - low)) / MAX_BYTE;
        *out[i] = uint8_t(scaled);
    }
}

void Hardware_FillFullBrightVolume(uint8_t* data) {
    for (int z = 0; z < HW_FULL_BRIGHT_SIDE; ++z) {
        for (int y = 0; y < HW_FULL_BRIGHT_SIDE; ++y) {
            uint8_t* texel = data + z * HW_FULL_BRIGHT_SLICE_BYTES + y * HW_FULL_BRIGHT_ROW_BYTES;
            for (int x = 0; x < HW_FULL_BRIGHT_SIDE; ++x, texel += 4) {
                uint8_t red = MAX_BYTE, green = MAX_BYTE, blue = MAX_BYTE;
                if (x >= WHITE_CORNER || y >= WHITE_CORNER || z >= WHITE_CORNER) {
                    RGBToFullBrightRGB(x * 2, y * 2, z * 2, &red, &green, &blue);
                }
                // Blue first: the shaders that read it expect this order.
                texel[0] = blue, texel[1] = green, texel[2] = red, texel[3] = MAX_BYTE;
            }
        }
    }
}

}  // namespace Tovix
