// The replay's clip scene: one short clip on a picture of its own, played by
// the library's Theora decoder natively and, under Wine, the same pictures
// coded as Motion JPEG and played by one chosen platform framework; and the
// comparison that holds the framework's frames to the native ones within a
// measured tolerance (the two codings and colour paths differ a little).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Tovix {
struct BASEIMAGE;
}

// The clip the scene shows and the framework that must play it: "" (the
// library's own decoder), "media-foundation" or "directshow" (the other
// framework is masked). False for an unknown framework name.
bool ReplayClip_Configure(const std::string& file, const std::string& framework);
// Shows the clip; the text of a failure (the clip did not open, or another
// decoder than the chosen one plays it), or "".
std::string ReplayClip_Start();
// The scene runs and its clip plays on a clock of its own (real time).
bool ReplayClip_PlaysInRealTime();
// Called before a frame the replay keeps: with a clip on its own clock,
// waits (a second at most) until it shows a picture other than the last
// kept frame's.
void ReplayClip_AwaitNewPicture();

// TvReplayFrames clip-compare <native> <other> --area L,T,R,B --mean M --peak P [--any-frame]
int ReplayClip_Compare(const std::vector<std::string>& args);

// A kept frame's pixels (the caller releases them).
bool ReplayLoadPixels(const std::filesystem::path& path, Tovix::BASEIMAGE* image);
