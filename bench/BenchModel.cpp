// Model work that runs on the processor every draw: refreshing the draw
// attributes of a 1,000-frame model (every frame changed), sorting its 1,000
// meshes into the draw lists, and skinning 10,000 vertices of 4 bones each
// against a plain loop doing the same arithmetic in the same run. Counters:
// "per_call" for the refresh and the sort, "us" per 10,000 skinned vertices
// (printed with the unit "s": the value is the microseconds).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Library/Main/ModelTestSupport.h"
#include "TvGraphicsBackend.h"
#include "TvModelBackend.h"
#include "TvModelMath.h"
#include "TvModelVertexLayout.h"

using namespace Tovix;

namespace {

constexpr int FRAMES = 1000;
constexpr int VERTICES = 10000;
constexpr int BONES = 4;

// A balanced tree of frames, one mesh each.
ModelTestModel& BenchModel() {
    static ModelTestModel model = [] {
        ModelTest_RegisterTypes();
        std::vector<ModelTestFrame> frames;
        for (int i = 0; i < FRAMES; ++i) frames.push_back({i == 0 ? -1 : (i - 1) / 2, 1});
        return ModelTest_Build(frames);
    }();
    return model;
}

void BM_RefreshDrawAttributes(benchmark::State& state) {
    MODEL_HANDLE* model = BenchModel().Model;
    for (auto _ : state) {
        model->ChangeBytes[0] |= 1;
        MDL_ChangeInfo_Set(&model->Frames[0].AttributeChange);
        MDL_RefreshDrawAttributes(&model->Frames[0], nullptr);
        benchmark::DoNotOptimize(model->Meshes[FRAMES - 1].Effective.Opacity);
    }
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefreshDrawAttributes);

void BM_SortModel(benchmark::State& state) {
    MODEL_HANDLE* model = BenchModel().Model;
    for (int i = 0; i < FRAMES; i += 3) model->Meshes[i].Own.Opacity = 0.5f;
    model->ChangeBytes[0] |= 1;
    const int keptApi = GraphicsState.Api;
    GraphicsState.Api = GRAPHICS_API_D3D11;  // the empty table: only the portable work runs
    for (auto _ : state) benchmark::DoNotOptimize(MDL_RenderModel(model));
    GraphicsState.Api = keptApi;
    state.counters["per_call"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SortModel);

struct SkinData {
    std::vector<Matrix4x3F> Bones;
    std::vector<const Matrix4x3F*> BonePointers;
    std::vector<float> Positions, Normals, Out;
    std::vector<MODEL_SKIN_WEIGHT> Weights;
    SkinData() : Bones(16), Positions(VERTICES * 3), Normals(VERTICES * 3), Out(VERTICES * 6), Weights(VERTICES * BONES) {
        for (size_t b = 0; b < Bones.size(); ++b) {
            Bones[b] = Matrix4x3F{{{1, 0, 0, float(b)}, {0, 1, 0, 0.5f}, {0, 0, 1, -float(b)}}};
            BonePointers.push_back(&Bones[b]);
        }
        for (int v = 0; v < VERTICES; ++v) {
            for (int k = 0; k < 3; ++k) {
                Positions[size_t(v) * 3 + k] = float(v % 97) * 0.1f + float(k);
                Normals[size_t(v) * 3 + k] = k == 1 ? 1.0f : 0.0f;
            }
            for (int k = 0; k < BONES; ++k) Weights[size_t(v) * BONES + k] = {(v + k) % 16, 0.25f};
        }
    }
};

void BM_SkinVertices(benchmark::State& state) {
    static SkinData data;
    for (auto _ : state) {
        for (int v = 0; v < VERTICES; ++v) {
            float* out = &data.Out[size_t(v) * 6];
            MDL_SkinVertexF(out, out + 3, &data.Positions[size_t(v) * 3], &data.Normals[size_t(v) * 3],
                            &data.Weights[size_t(v) * BONES], BONES, data.BonePointers.data());
        }
        benchmark::DoNotOptimize(data.Out.data());
    }
    state.counters["us"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkinVertices);

// The same blend and transform written as one plain loop.
void BM_SkinVerticesPlainLoop(benchmark::State& state) {
    static SkinData data;
    for (auto _ : state) {
        for (int v = 0; v < VERTICES; ++v) {
            float m[3][4] = {};
            for (int k = 0; k < BONES; ++k) {
                const MODEL_SKIN_WEIGHT& w = data.Weights[size_t(v) * BONES + k];
                const Matrix4x3F& bone = data.Bones[size_t(w.Bone)];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c) m[r][c] += bone.m[r][c] * w.Weight;
            }
            const float* p = &data.Positions[size_t(v) * 3];
            const float* n = &data.Normals[size_t(v) * 3];
            float* out = &data.Out[size_t(v) * 6];
            for (int r = 0; r < 3; ++r) {
                out[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
                out[3 + r] = m[r][0] * n[0] + m[r][1] * n[1] + m[r][2] * n[2];
            }
        }
        benchmark::DoNotOptimize(data.Out.data());
    }
    state.counters["us"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkinVerticesPlainLoop);

// The fixed-function path: 10,000 vertices of the Direct3D 9 4-bone layout
// skinned into the rigid layout, against a plain loop over the same bytes.
struct DeviceSkinData {
    MODEL_VERTEX_LAYOUT From = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_4, 0, 1);
    MODEL_VERTEX_LAYOUT To = MDL_VertexLayout(MODEL_FAMILY_D3D9, MODEL_SKIN_RIGID, 0, 1);
    std::vector<uint8_t> In, Out;
    SkinData Bones;
    DeviceSkinData() : In(size_t(From.Bytes) * VERTICES), Out(size_t(To.Bytes) * VERTICES) {
        for (int v = 0; v < VERTICES; ++v) {
            uint8_t* record = &In[size_t(v) * size_t(From.Bytes)];
            std::memcpy(record + From.Position, &Bones.Positions[size_t(v) * 3], 12);
            std::memcpy(record + From.Normal, &Bones.Normals[size_t(v) * 3], 12);
            for (int k = 0; k < BONES; ++k) {
                const MODEL_SKIN_WEIGHT& w = Bones.Weights[size_t(v) * BONES + k];
                record[From.Bones + k] = uint8_t(w.Bone * From.BoneScale);
                std::memcpy(record + From.Weights + 4 * k, &w.Weight, 4);
            }
        }
    }
};

void BM_SkinDeviceListOnCpu(benchmark::State& state) {
    static DeviceSkinData data;
    for (auto _ : state) {
        MDL_SkinListOnCpu(data.From, data.In.data(), data.To, data.Out.data(), VERTICES, data.Bones.BonePointers.data(),
                          int(data.Bones.BonePointers.size()));
        benchmark::DoNotOptimize(data.Out.data());
    }
    state.counters["us"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkinDeviceListOnCpu);

void BM_SkinDeviceListPlainLoop(benchmark::State& state) {
    static DeviceSkinData data;
    const MODEL_VERTEX_LAYOUT& f = data.From;
    const MODEL_VERTEX_LAYOUT& t = data.To;
    for (auto _ : state) {
        for (int v = 0; v < VERTICES; ++v) {
            const uint8_t* in = &data.In[size_t(v) * size_t(f.Bytes)];
            uint8_t* out = &data.Out[size_t(v) * size_t(t.Bytes)];
            float m[3][4] = {};
            for (int k = 0; k < BONES; ++k) {
                float w;
                std::memcpy(&w, in + f.Weights + 4 * k, 4);
                const Matrix4x3F& bone = data.Bones.Bones[size_t(in[f.Bones + k] / f.BoneScale)];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c) m[r][c] += bone.m[r][c] * w;
            }
            float p[3], n[3], result[6];
            std::memcpy(p, in + f.Position, 12);
            std::memcpy(n, in + f.Normal, 12);
            for (int r = 0; r < 3; ++r) {
                result[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3];
                result[3 + r] = m[r][0] * n[0] + m[r][1] * n[1] + m[r][2] * n[2];
            }
            std::memcpy(out + t.Position, result, 12);
            std::memcpy(out + t.Normal, result + 3, 12);
            std::memcpy(out + t.Diffuse, in + f.Diffuse, size_t(t.Bytes - t.Diffuse));
        }
        benchmark::DoNotOptimize(data.Out.data());
    }
    state.counters["us"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkinDeviceListPlainLoop);

}  // namespace

BENCHMARK_MAIN();
