// The recording Direct3D 9 stand-in's 3D calls: transforms, material,
// lights, buffers and indexed draws are written as lines into the 2D
// stand-in's call list, and the last values of each are kept for tests.
// Every D3D9FakeDevice installs the 3D table; constructing one of these
// beside it keeps the last values (and lets buffer creations fail).
#pragma once
#include <map>
#include <vector>

#include "Library/Main/D3D9FakeDevice.h"
#include "TvGraphicsD3D9State3D.h"

struct D3D9FakeDevice3D {
    std::map<uint32_t, Tovix::Matrix4F> Transforms;
    Tovix::D3D9_MATERIAL Material{};
    std::map<uint32_t, Tovix::LIGHT_DESC> Lights;
    std::map<uint32_t, int> LightsOn;
    // The last indexed draw from memory: its vertices (bytes) and indices.
    std::vector<uint8_t> LastVertices;
    std::vector<uint16_t> LastIndices;
    uint32_t LastStride = 0;
    int IndexedDraws = 0;
    int BufferFailures = 0;  // vertex or index buffer creations that fail

    D3D9FakeDevice3D();
    ~D3D9FakeDevice3D();
    D3D9FakeDevice3D(const D3D9FakeDevice3D&) = delete;
    D3D9FakeDevice3D& operator=(const D3D9FakeDevice3D&) = delete;

private:
    const Tovix::D3D9_API_3D* kept_;
    D3D9FakeDevice3D* keptDevice_;
};

extern D3D9FakeDevice3D* D3D9Fake3D;
// The stand-in's 3D call table.
const Tovix::D3D9_API_3D* D3D9Fake_Table3D();
