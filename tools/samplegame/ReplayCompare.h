// The replay driver's comparison of two runs (TvReplayFrames compare): the
// kept frames, the values, the mixed sound, the MIDI calls and the save
// files.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

// Whether two kept frames are the same pixel for pixel.
bool ReplaySameFrames(const std::filesystem::path& a, const std::filesystem::path& b);

// compare A B [--except L,T,R,B]... [--tolerance N] [--allow L,T,R,B,COUNT]...
// [--within L,T,R,B,N]... [--only NAME]... [--skip NAME]...: the exit code,
// or -1 when the options are not understood.
int ReplayCompareWithOptions(const std::vector<std::string>& args);
