// Movies on graphs: a movie file loaded as a graph is a graph whose shared
// image is fed frame by frame by a Movie handle, and the wrappers that play,
// pause, seek and query the movie through the graph handle.
#include "TvGraphFilter.h"
#include "TvGraphics.h"
#include "TvGraphicsBackend.h"
#include "TvLog.h"
#include "TvMovie.h"
#include "TvMovieTheora.h"

namespace Tovix {

namespace {

constexpr int DEFAULT_MOVIE_GRAPH_BITS = 16;

// The movie that feeds the graph: -1 for a bad graph, 0 for a graph without
// one (a movie handle is never 0: its type bits are set).
HANDLE_ID MovieOfGraph(int graph) {
    GRAPH_HANDLE* entry = Graphics_GetGraphEntry(graph, nullptr);
    if (entry == nullptr || entry->Shared == nullptr) return -1;
    return entry->Shared->Movie > 0 ? entry->Shared->Movie : 0;
}

void PrepareCreateParams(GRAPH_CREATE_PARAMS* params, bool theora) {
    const int bits = Graphics_QueryColorBits();
    params->ColorBits = bits != 0 ? bits : DEFAULT_MOVIE_GRAPH_BITS;
    params->AlphaChannel = 0;
    params->ChannelCount = 0;
    params->ChannelBits = 0;
    params->TransColorAlpha = 0;
    params->CubeMap = 0;
    params->ManagedTexture = 0;
    params->MipLevels = 0;
    // With the device's shaders the YUV filter draws each frame into the
    // graph, which takes a render target; a plain texture would need every
    // frame read back and uploaded again. A device that copies a decoder's
    // surface needs a render target to copy into too.
    if (GraphicsState.ShadersUsable || (theora && GraphicsState.MovieSurfaceCopy)) {
        params->Drawable = 1;
        params->DrawableAlpha = params->DrawableFloat = params->DrawableDepth = 0;
        params->DrawableMipLevels = params->DrawableChannelCount = params->DepthBits = 0;
        params->MultiSampleCount = params->MultiSampleQuality = 0;
    }
}

// Copies the movie's picture into the graph at the graph's place in its image.
void TransferPicture(const MOVIE_HANDLE* movie, const GRAPH_HANDLE* graph, int handle) {
    if (movie->Picture == nullptr || movie->Picture->Pixels == nullptr) return;
    const int32_t source[4] = {graph->ImageX, graph->ImageY, graph->ImageX + movie->Width,
                               graph->ImageY + movie->Height};
    Graphics_Image_TransferToGraph(source, 0, 0, handle, movie->Picture, nullptr, 0, 0, 0, nullptr);
}

// A hardware graph of a Theora movie whose decoder holds the frame in a
// device surface: the back end copies it into the graph.
bool DeliverSurface(MOVIE_HANDLE* movie, int handle) {
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (!graph->Shared->Format.HardwareTexture || TheoraMovie_GetSurface(movie->Theora) == nullptr) return false;
    const bool fresh = TheoraMovie_FetchFrame(movie->Theora, THEORA_FETCH_SURFACE) == 1;
    if (!fresh && movie->FrameDelivered) return true;
    Graphics_Hw_MovieFrameHook(movie, graph);
    movie->FrameDelivered = 1;
    return true;
}

// A hardware graph of a Theora movie whose planes sit in Y/UV graphs: the
// YUV filter draws the picture's part of them into the graph, so the CPU
// converts nothing. False when the graphs are not used or the filter refused:
// the caller then copies the picture.
bool DeliverYuvGraphs(MOVIE_HANDLE* movie, const GRAPH_HANDLE* graph, int handle) {
    THEORA_MOVIE* theora = movie->Theora;
    if (!graph->Shared->Format.HardwareTexture || !TheoraMovie_UsesYuvGraphs(theora)) return false;
    const bool fresh = TheoraMovie_FetchFrame(theora, THEORA_FETCH_YUV_GRAPHS) == 1;
    if (!theora->YuvCurrent) return false;
    if (!fresh && movie->FrameDelivered) return true;
    THEORA_MOVIE_INFO info;
    TheoraMovie_QueryInfo(theora, &info);
    if (Filter_ApplyRectBlt(TheoraMovie_GetYGraph(theora), handle, info.PictureX, info.PictureY,
                            info.PictureX + info.Width, info.PictureY + info.Height, 0, 0, FILTER_YUV_TO_RGB_UV,
                            TheoraMovie_GetUVGraph(theora)) != 0)
        return false;
    movie->FrameDelivered = 1;
    movie->FrameChanged = 0;
    return true;
}

// The same for a platform clip whose planes the movie sent to its own Y/UV
// graphs (the picture, without any picture offset, is the whole plane).
bool DeliverClipYuvGraphs(MOVIE_HANDLE* movie, const GRAPH_HANDLE* graph, int handle) {
    if (!graph->Shared->Format.HardwareTexture || !Movie_UsesPlaneGraphs(movie) || movie->PlanesFrame < 0) return false;
    if (!movie->FrameChanged && movie->FrameDelivered) return true;
    if (Filter_ApplyRectBlt(movie->YGraph, handle, 0, 0, movie->Width, movie->Height, 0, 0, FILTER_YUV_TO_RGB_UV,
                            movie->UVGraph) != 0)
        return false;
    movie->FrameDelivered = 1;
    movie->FrameChanged = 0;
    return true;
}

}  // namespace

int Graphics_Image_SetupMovieGraph(GRAPH_LOAD_JOB* job, int handle, const char16_t* file, const void* memory,
                                   int bytes, int textureFlag, int movieMode, int, void* asyncData) {
    int width = 0, height = 0;
    const HANDLE_ID movie = Movie_Open(handle, job->Params.Movie.Values, file, memory, size_t(bytes < 0 ? 0 : bytes),
                                       &width, &height, movieMode, 0, 0);
    if (movie < 0) {
        Log_AddFormatUTF16(u"Image File Load Error : %s \n", file != nullptr ? file : u"");
        return -1;
    }
    const MOVIE_HANDLE* record = Movie_GetRecord(movie);
    PrepareCreateParams(&job->Params.Create, record != nullptr && record->Source == MOVIE_SOURCE_THEORA);
    if (Graphics_Image_SetupGraphTextures(&job->Params.Create, handle, width, height, textureFlag, 0, 0, 0, 0, -1,
                                          asyncData) != 0) {
        Log_AddFormatUTF16(u"Graph Handle Setup Error : %s", file != nullptr ? file : u"");
        Handle_Delete(movie);
        return -1;
    }
    GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, asyncData);
    if (graph == nullptr || graph->Shared == nullptr) {
        Handle_Delete(movie);
        return -1;
    }
    graph->Shared->Movie = movie;
    Movie_SetUpdateCallback(movie, Graphics_Movie_UpdateFrameToGraph, handle);
    return 0;
}

int Graphics_Movie_UpdateFrameToGraph(MOVIE_HANDLE* movie, int handle) {
    const GRAPH_HANDLE* graph = Graphics_GetGraphEntry(handle, nullptr);
    if (graph == nullptr || movie == nullptr) return 0;
    if (movie->Source == MOVIE_SOURCE_THEORA && DeliverSurface(movie, handle)) return 0;
    if (movie->Source == MOVIE_SOURCE_THEORA && DeliverYuvGraphs(movie, graph, handle)) return 0;
    if (movie->Source == MOVIE_SOURCE_PLATFORM) {
        if (DeliverClipYuvGraphs(movie, graph, handle)) return 0;
        // Graphs the filter refused: the picture is converted after all.
        Movie_FetchPicture(movie);
    }
    // A paused or finished movie delivers its frame once, then no copies.
    const bool fresh = movie->Source == MOVIE_SOURCE_THEORA ? TheoraMovie_FetchFrame(movie->Theora) == 1
                                                           : movie->FrameChanged != 0;
    if (!fresh && movie->FrameDelivered) return 0;
    movie->FrameDelivered = 1;
    movie->FrameChanged = 0;
    TransferPicture(movie, graph, handle);
    return 0;
}

int Graphics_Movie_GetState(int graph) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_GetPlayState(movie);
}

int Graphics_Movie_GetFrameCount(int graph) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_GetTotalFrames(movie);
}

int64_t Graphics_Movie_GetFrameDuration(int graph) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_GetFrameTimeMicro(movie);
}

int Graphics_Movie_Play(int graph, int playType, int loopFlag) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_Play(movie, playType, loopFlag);
}

int Graphics_Movie_Pause(int graph, int keepPosition) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_Pause(movie, keepPosition);
}

int Graphics_Movie_Seek(int graph, int milliseconds) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_SeekToTime(movie, milliseconds);
}

int Graphics_Movie_Tell(int graph) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_TellTime(movie);
}

int Graphics_Movie_SetPlaySpeed(int graph, double rate) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_SetPlaySpeed(movie, rate);
}

int Graphics_Movie_SetVolume(int volume, int graph) {
    const HANDLE_ID movie = MovieOfGraph(graph);
    return movie <= 0 ? movie : Movie_SetVolume(volume, movie);
}

}  // namespace Tovix
