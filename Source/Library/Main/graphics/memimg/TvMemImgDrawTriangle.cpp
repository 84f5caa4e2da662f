// Triangles, textured or in a flat colour, and four-corner image transforms
// drawn as two triangles. Positions are 14.18 fixed point with each vertex on
// the centre of its pixel; the left and right edges are walked row by row and
// each row's span goes through the one pixel kernel.
#include <algorithm>

#include "TvBase.h"
#include "TvMemImg.h"
#include "TvMemImgAffine.h"

namespace Tovix {

using namespace MemImgPixel;

namespace {

// Coordinates beyond this are refused: the set-up's products then stay far
// inside 64 bits and no row count can wrap.
constexpr int32_t COORDINATE_LIMIT = 1 << 20;
// Wider or taller sources would not keep their limits below 2^32.
constexpr int32_t SOURCE_LIMIT = 16383;

// The pixel a fixed-point position lies in: the floor, also for negative
// positions.
int64_t PixelOf(int64_t fixed) { return FloorDivide(fixed, FIXED_ONE); }

// A straight stretch of an edge in fixed point. Step is the change of X per row, and Rows counts
// the rows from StartY up to but not including the end vertex's row.
struct Segment {
    int64_t StartX, StartY, Step, Rows;
};

// One edge: its upper segment and, when the middle vertex lies on it, its
// lower one.
struct Edge {
    Segment Part[2];
    int Count;
};

// Refusing zero rows also guards the division. From (0,0) to (10,4), Rows is 4 and Step is 10 *
// 262144 / 4 = 655360, or 2.5 pixels a row. The division truncates, so X may drift by less than
// one unit per row.
bool MakeSegment(int64_t xs, int64_t ys, int64_t xe, int64_t ye, Segment* s) {
    s->StartX = xs;
    s->StartY = ys;
    s->Rows = PixelOf(ye - ys);
    if (s->Rows <= 0) return false;
    s->Step = (xe - xs) / s->Rows;
    return true;
}

// The rows of one triangle, top to bottom, each as an inclusive span of
// columns (empty when last < first), before clipping.
class TriangleRows {
public:
    // False when the triangle covers nothing.
    bool Setup(const MEMIMG_VERTEX* v) {
        int64_t X[3], Y[3];
        for (int i = 0; i < 3; ++i) {
            X[i] = int64_t(v[i].X) * FIXED_ONE + FIXED_ONE / 2;
            Y[i] = int64_t(v[i].Y) * FIXED_ONE + FIXED_ONE / 2;
        }
        // Two index orders over the same vertices: xo by X chooses the anchor for the texture
        // gradients, yo by Y chooses the edges. Three compare-and-swap steps are enough to sort
        // three entries.
        int xo[3] = {0, 1, 2}, yo[3] = {0, 1, 2};
        for (int i = 0; i < 2; ++i)
            for (int j = i + 1; j < 3; ++j) {
                if (X[xo[i]] > X[xo[j]]) std::swap(xo[i], xo[j]);
                if (Y[yo[i]] > Y[yo[j]]) std::swap(yo[i], yo[j]);
            }
        const int l = xo[0], m = xo[1], r = xo[2];
        const int64_t dx1 = int64_t(v[m].X) - v[l].X, dy1 = int64_t(v[m].Y) - v[l].Y;
        const int64_t dx2 = int64_t(v[r].X) - v[l].X, dy2 = int64_t(v[r].Y) - v[l].Y;
        const int64_t du1 = int64_t(v[m].U) - v[l].U, dv1 = int64_t(v[m].V) - v[l].V;
        const int64_t du2 = int64_t(v[r].U) - v[l].U, dv2 = int64_t(v[r].V) - v[l].V;
        // Twice the signed area. Zero means the vertices lie on one line, and returning here keeps
        // the divisions below from dividing by zero.
        const int64_t cross = dx2 * dy1 - dx1 * dy2;
        if (cross == 0) return false;
        const double D = double(cross);
        // Solves U and V as planes over the pixel grid. With U going from 0 to 50 across 100
        // pixels, DuDx is 0.5 * 262144 = 131072. The vertex limits keep the cross terms small
        // enough to be exact in a double.
        DuDx = Math_DoubleToIntTrunc(double(du2 * dy1 - du1 * dy2) * 262144.0 / D);
        DuDy = Math_DoubleToIntTrunc(double(du1 * dx2 - du2 * dx1) * 262144.0 / D);
        DvDx = Math_DoubleToIntTrunc(double(dv2 * dy1 - dv1 * dy2) * 262144.0 / D);
        DvDy = Math_DoubleToIntTrunc(double(dv1 * dx2 - dv2 * dx1) * 262144.0 / D);
        // The leftmost vertex is where U and V are known exactly; DrawSpan measures each span's
        // texture position from it.
        AnchorX = v[l].X;
        AnchorY = v[l].Y;
        AnchorU = int64_t(v[l].U) * FIXED_ONE;
        AnchorV = int64_t(v[l].V) * FIXED_ONE;

        const int T = yo[0], M = yo[1], B = yo[2];
        Left.Count = Right.Count = 1;
        bool ok;
        if (Y[T] == Y[M]) {
            // Flat top: both edges start on the top row, one at each upper vertex, and meet at B.
            const int lt = X[T] < X[M] ? T : M, rt = lt == T ? M : T;
            ok = MakeSegment(X[lt], Y[lt], X[B], Y[B], &Left.Part[0]) &&
                 MakeSegment(X[rt], Y[rt], X[B], Y[B], &Right.Part[0]);
        } else if (Y[M] == Y[B]) {
            // Flat bottom: both edges leave T and end at the two lower vertices.
            const int le = X[M] < X[B] ? M : B, re = le == M ? B : M;
            ok = MakeSegment(X[T], Y[T], X[le], Y[le], &Left.Part[0]) &&
                 MakeSegment(X[T], Y[T], X[re], Y[re], &Right.Part[0]);
        } else {
            // Compares the X change per row of the edge to the middle vertex with that of the long
            // edge. For T (0,0), M (0,5), B (10,10), sM is 0 and sB is 262144, so the long edge
            // runs to the right and M splits the left one. Equal slopes would put all three on one
            // line, which was refused above.
            const double sM = double(X[M] - X[T]) / (double(Y[M] - Y[T]) / 262144.0);
            const double sB = double(X[B] - X[T]) / (double(Y[B] - Y[T]) / 262144.0);
            if (sB > sM) {  // the middle vertex is on the left
                Left.Count = 2;
                ok = MakeSegment(X[T], Y[T], X[M], Y[M], &Left.Part[0]) &&
                     MakeSegment(X[M], Y[M], X[B], Y[B], &Left.Part[1]) &&
                     MakeSegment(X[T], Y[T], X[B], Y[B], &Right.Part[0]);
            } else {
                Right.Count = 2;
                // The one extra unit in the lower part's start is 1/262144 of a pixel; as M sits
                // on a pixel centre, the column it starts in stays the same.
                ok = MakeSegment(X[T], Y[T], X[M], Y[M], &Right.Part[0]) &&
                     MakeSegment(X[M] + 1, Y[M], X[B], Y[B], &Right.Part[1]) &&
                     MakeSegment(X[T], Y[T], X[B], Y[B], &Left.Part[0]);
            }
        }
        if (!ok) return false;
        LeftPart = RightPart = 0;
        LeftRows = Left.Part[0].Rows;
        RightRows = Right.Part[0].Rows;
        LeftX = Left.Part[0].StartX;
        RightX = Right.Part[0].StartX;
        // Both edges begin on the top vertex's row in all three cases, so one row counter serves
        // them both.
        Row = PixelOf(Left.Part[0].StartY);
        return true;
    }

    // The next row's span; false when the triangle is done.
    bool Next(int64_t* row, int64_t* first, int64_t* last) {
        if (Done) return false;
        *row = Row;
        *first = PixelOf(LeftX);
        *last = PixelOf(RightX);
        // Advancing after the outputs are stored makes the top vertex's row the first one
        // reported. The bottom vertex's row is never reported: a triangle from Y 0 to 4 yields
        // rows 0 to 3.
        Advance();
        return true;
    }

    // Gradients per destination pixel and the texture position at the anchor pixel. Setup writes
    // them and Next leaves them alone, so they can be read at any point of the walk.
    int32_t DuDx = 0, DuDy = 0, DvDx = 0, DvDy = 0;
    int64_t AnchorX = 0, AnchorY = 0, AnchorU = 0, AnchorV = 0;

private:
    // Moves both edges down one row. An edge whose part is used up continues with its next part
    // from that part's own start, which drops the drift gathered from the truncated steps. The
    // edge without a split covers the same rows in total, so running out of parts on either side
    // ends the triangle.
    void Advance() {
        LeftX += Left.Part[LeftPart].Step;
        RightX += Right.Part[RightPart].Step;
        ++Row;
        --LeftRows;
        --RightRows;
        if (LeftRows == 0) {
            if (++LeftPart == Left.Count) {
                Done = true;
                return;
            }
            LeftX = Left.Part[LeftPart].StartX;
            // Row has already counted up to the middle vertex's row here, so this sets the same
            // value again.
            Row = PixelOf(Left.Part[LeftPart].StartY);
            LeftRows = Left.Part[LeftPart].Rows;
        }
        if (RightRows == 0) {
            if (++RightPart == Right.Count) {
                Done = true;
                return;
            }
            RightX = Right.Part[RightPart].StartX;
            RightRows = Right.Part[RightPart].Rows;
        }
    }

    // Part indexes, the rows left in the current part, and the current edge positions in fixed
    // point.
    Edge Left{}, Right{};
    int LeftPart = 0, RightPart = 0;
    int64_t LeftRows = 0, RightRows = 0, LeftX = 0, RightX = 0, Row = 0;
    // Setup does not clear this, so a new walk needs a fresh object or a copy taken before the
    // first Next.
    bool Done = false;
};

// Everything one call draws with, fixed before the first row.
struct TrianglePainter {
    MEMIMG* Destination;
    int DestBytes;
    int32_t Clip[4];
    PixelContext Context;
    // Tells which of the two span functions PreparePainter has set; the other one stays null and
    // must not be called.
    bool Textured;
    AffineFunction TexturedSpan;
    WalkFunction FlatSpan;
    AffineSource Texture;

    // Columns first to last of a row, clipped.
    void DrawSpan(const TriangleRows& t, int64_t row, int64_t first, int64_t last) const {
        if (row < Clip[1] || row >= Clip[3]) return;
        first = std::max<int64_t>(first, Clip[0]);
        // The clip's right side is exclusive while last is inclusive, hence the minus one.
        last = std::min<int64_t>(last, int64_t(Clip[2]) - 1);
        // Catches spans that were empty from the start as well as those the clip emptied, so
        // callers may pass either.
        if (last < first) return;
        uint8_t* dest = Destination->Pixels + ptrdiff_t(row) * Destination->Store->Pitch + ptrdiff_t(first) * DestBytes;
        if (!Textured) {
            // The flat walk reads nothing from the job but Dest and Width.
            DrawJob job{};
            job.Dest = dest;
            job.Width = int(last - first + 1);
            FlatSpan(Context, job);
            return;
        }
        AffineSpan span{};
        span.Dest = dest;
        span.Count = last - first + 1;
        // Starts from the clipped first column, so cutting off the left part does not shift the
        // texture. With the anchor at column 10, U 0 there and DuDx 131072, column 14 on the
        // anchor's row gets 4 * 131072 = 524288, which is source column 2.
        span.U = (first - t.AnchorX) * t.DuDx + (row - t.AnchorY) * t.DuDy + t.AnchorU;
        span.V = (first - t.AnchorX) * t.DvDx + (row - t.AnchorY) * t.DvDy + t.AnchorV;
        span.DU = t.DuDx;
        span.DV = t.DvDx;
        TexturedSpan(Context, Texture, span);
    }

    // Takes the rows by value and walks the copy. MemImg_DrawFourCorner relies on this, as it
    // walks the first triangle again as the covered one.
    void Draw(TriangleRows t) const {
        int64_t row, first, last;
        while (t.Next(&row, &first, &last)) DrawSpan(t, row, first, last);
    }

    // Draws t except where covered drew already, so no pixel of a quad's
    // shared diagonal is blended twice.
    void DrawExcept(TriangleRows t, TriangleRows covered) const {
        // The lowest possible row makes the loop fetch a covered row before the first comparison.
        int64_t row, first, last, coveredRow = INT64_MIN, coveredFirst = 0, coveredLast = -1;
        bool more = true;
        while (t.Next(&row, &first, &last)) {
            while (more && coveredRow < row) more = covered.Next(&coveredRow, &coveredFirst, &coveredLast);
            // Once covered has run out, or where it has no columns on this row, the whole span is
            // drawn.
            if (!more || coveredRow != row || coveredLast < coveredFirst) {
                DrawSpan(t, row, first, last);
                continue;
            }
            // Draws what lies left and right of the covered columns. For a span of 3 to 10 with 0
            // to 5 covered, the left piece is 3 to -1, which DrawSpan drops, and the right piece
            // is 6 to 10.
            DrawSpan(t, row, first, std::min(last, coveredFirst - 1));
            DrawSpan(t, row, std::max(first, coveredLast + 1), last);
        }
    }
};

bool InRange(int32_t v) { return v >= -COORDINATE_LIMIT && v <= COORDINATE_LIMIT; }

// Texture coordinates are held to the same limit as positions, because Setup multiplies the two
// together.
bool VerticesInRange(const MEMIMG_VERTEX* v) {
    for (int i = 0; i < 3; ++i)
        if (!InRange(v[i].X) || !InRange(v[i].Y) || !InRange(v[i].U) || !InRange(v[i].V)) return false;
    return true;
}

// The flat colour under the bright colour, scaled once (divisor 255).
uint32_t TintedFlatColor(int bits, uint32_t color) {
    const uint32_t bright = MemImgDrawState.BrightColor;
    // Channels count from blue at 0 to red at 2. The tint must be applied here because the flat
    // span variants are all untinted.
    const auto tint = [&](int channel, uint32_t v) { return uint32_t(MemImgParamTable[(bright >> (8 * channel)) & 255][v]); };
    if (bits == 16) {
        // For 16-bit targets the colour is taken as already packed 5-6-5; its upper half is
        // ignored.
        const uint32_t c = color & 0xFFFF;
        return tint(2, c >> 11) << 11 | tint(1, (c >> 5) & 63) << 5 | tint(0, c & 31);
    }
    // The top byte passes through untinted.
    return (color & 0xFF000000u) | tint(2, (color >> 16) & 255) << 16 | tint(1, (color >> 8) & 255) << 8 |
           tint(0, color & 255);
}

// Refusals, mode and variant of one call; false when nothing is drawn.
bool PreparePainter(MEMIMG* destination, const MEMIMG* source, int transparencyFlag, const MEMIMG* blendImage,
                    uint32_t color, TrianglePainter* painter) {
    if (!IsDrawTarget(destination)) return false;
    const uint32_t p = ClampedParam();
    painter->Destination = destination;
    painter->DestBytes = BytesPerPixel(destination->Store);
    EffectiveClip(destination, painter->Clip);
    const int bits = destination->Store->Kind == MEMIMG_KIND_XRGB8888 ? 32 : 16;
    painter->Textured = source != nullptr;
    // A null source means a flat draw; transparencyFlag and blendImage play no part in it.
    if (source == nullptr) {
        const int mode = EffectiveMode(MemImgDrawState.BlendMode, p, false);
        if (mode < 0) return false;
        painter->Context = MakeContext(p);
        painter->Context.FlatColor = TintedFlatColor(bits, color);
        // The mode check above keeps the index in range. A 32-bit target in mode 10, the sixth
        // entry of the mode list, gives 1 + 2 * 5 = 11 of the 14 entries.
        painter->FlatSpan = FLAT_SPANS[size_t((bits == 32 ? 1 : 0) + 2 * BlendModeIndex(mode))];
        return true;
    }
    if (!MemImg_IsValid(source)) return false;
    const MEMIMG_STORE* store = source->Store;
    if (store->UseTransparency == 0) transparencyFlag = 0;
    if (store->Kind != destination->Store->Kind) return false;
    if (source->Width > SOURCE_LIMIT || source->Height > SOURCE_LIMIT) return false;
    if (blendImage != nullptr && !IsUsableBlendImage(blendImage, source)) return false;
    const int sourceKind = SourceKindOf(store);
    const int mode = EffectiveMode(MemImgDrawState.BlendMode, p, sourceKind == SOURCE_PALETTE);
    if (mode < 0) return false;
    painter->Context = MakeContext(p);
    painter->Context.Palette = store->Palette;
    painter->Context.Key = store->TransparentColor;
    painter->TexturedSpan = AFFINE_SPANS<false>[ImageVariantIndex(bits, BlendModeIndex(mode), sourceKind,
                                                                blendImage != nullptr, IsTinted(), transparencyFlag != 0)];
    AffineSource& texture = painter->Texture;
    texture = AffineSource{};
    // Rows are reached through base and pitch here, where the rotated draw fills row tables
    // instead.
    texture.Pixels = source->Pixels;
    texture.Pitch = store->Pitch;
    if (blendImage != nullptr) {
        texture.Blend = blendImage->Pixels;
        texture.BlendPitch = blendImage->Store->Pitch;
    }
    // The limits are the image size in fixed point, so a 256 pixel wide source has a ULimit of
    // 67108864.
    texture.ULimit = int64_t(source->Width) << FIXED_SHIFT;
    texture.VLimit = int64_t(source->Height) << FIXED_SHIFT;
    return true;
}

}  // namespace

void MemImg_DrawTriangle(MEMIMG* destination, const MEMIMG* source, const MEMIMG_VERTEX* vertices,
                         int transparencyFlag, const MEMIMG* blendImage, uint32_t color) {
    // The range check comes before any arithmetic on the vertices, since Setup depends on it to
    // avoid overflow.
    if (vertices == nullptr || !VerticesInRange(vertices)) return;
    TrianglePainter painter{};
    if (!PreparePainter(destination, source, transparencyFlag, blendImage, color, &painter)) return;
    TriangleRows rows;
    if (!rows.Setup(vertices)) return;
    painter.Draw(rows);
}

void MemImg_DrawFourCorner(MEMIMG* destination, const MEMIMG* source, const int32_t* corners,
                           int transparencyFlag, const MEMIMG* blendImage) {
    // A null source has to stop here, because PreparePainter would take it as a request for a flat
    // colour.
    if (source == nullptr || corners == nullptr || !MemImg_IsValid(source) || !IsDrawTarget(destination)) return;
    int32_t list[8];
    Base_MemCopy(list, corners, sizeof list);
    // The bounding box serves only to leave early when the quad misses the clip; DrawSpan does the
    // actual clipping. It is kept in 64 bits so that widening it cannot overflow, as the corners
    // are not range checked yet.
    int64_t box[4] = {list[0], list[1], list[0], list[1]};
    for (int i = 1; i < 4; ++i) {
        box[0] = std::min<int64_t>(box[0], list[2 * i]);
        box[1] = std::min<int64_t>(box[1], list[2 * i + 1]);
        box[2] = std::max<int64_t>(box[2], list[2 * i]);
        box[3] = std::max<int64_t>(box[3], list[2 * i + 1]);
    }
    box[0] -= 2;
    box[1] -= 2;
    box[2] += 4;
    box[3] += 4;
    int32_t clip[4];
    EffectiveClip(destination, clip);
    // Even entries are clamped to the horizontal clip range, odd ones to the vertical. A box fully
    // outside collapses: 700 to 800 against a clip of 0 to 640 becomes 640 to 640.
    for (int i = 0; i < 4; ++i) box[i] = std::clamp<int64_t>(box[i], clip[i % 2], clip[2 + i % 2]);
    if (box[0] == box[2] || box[1] == box[3]) return;

    const int32_t w = source->Width, h = source->Height;
    // The corners come in the order top-left, top-right, bottom-left, bottom-right of the source,
    // and the far ones map to w and h, not to w - 1 and h - 1.
    const int32_t u[4] = {0, w, 0, w}, v[4] = {0, 0, h, h};
    MEMIMG_VERTEX quad[4];
    for (int i = 0; i < 4; ++i) quad[i] = {list[2 * i], list[2 * i + 1], u[i], v[i]};
    for (const MEMIMG_VERTEX& corner : quad)
        if (!InRange(corner.X) || !InRange(corner.Y) || !InRange(corner.U) || !InRange(corner.V)) return;

    TrianglePainter painter{};
    if (!PreparePainter(destination, source, transparencyFlag, blendImage, 0, &painter)) return;
    TriangleRows first, second;
    // The triangles use corners 0, 1, 2 and 1, 2, 3, sharing the diagonal from 1 to 2. Either may
    // be flat when corners coincide or line up, so each is set up and tested on its own.
    const bool hasFirst = first.Setup(quad), hasSecond = second.Setup(quad + 1);
    if (hasFirst) painter.Draw(first);
    if (hasSecond) {
        // Spans include both end columns, so the two triangles can overlap along the diagonal; the
        // second leaves out what the first covered.
        if (hasFirst) painter.DrawExcept(second, first);
        else painter.Draw(second);
    }
}

}  // namespace Tovix
