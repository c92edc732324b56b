// Picking the primitive for a draw, and keeping software triangles inside the filler's sums.
#include "engine/render/Primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qe;

TEST(QuadFromTriangles, FindsTheCornersAroundTheSharedEdge)
{
    struct Case {
        int a[3], b[3];
        bool quad;
    } cases[] = {
        {{0, 1, 2}, {2, 3, 0}, true},  // sprites
        {{0, 1, 2}, {0, 2, 3}, true},  // particles
        {{4, 5, 6}, {6, 7, 4}, true},  // a later quad of a batch
        {{0, 1, 2}, {3, 4, 5}, false}, // nothing shared
        {{0, 1, 2}, {0, 3, 4}, false}, // one corner shared
        {{0, 1, 2}, {2, 1, 0}, false}, // the same triangle
        {{0, 0, 1}, {1, 2, 0}, false}, // degenerate
    };
    for (const Case& c : cases) {
        int corners[4];
        EXPECT_EQ(quadFromTriangles(c.a, c.b, corners), c.quad)
            << c.a[0] << c.a[1] << c.a[2] << c.b[0] << c.b[1] << c.b[2];
        if (!c.quad) continue;
        // The corners not on the shared edge sit opposite each other.
        auto inA = [&](int v) { return v == c.a[0] || v == c.a[1] || v == c.a[2]; };
        auto inB = [&](int v) { return v == c.b[0] || v == c.b[1] || v == c.b[2]; };
        EXPECT_TRUE(inA(corners[0]) && !inB(corners[0]));
        EXPECT_TRUE(inB(corners[2]) && !inA(corners[2]));
        EXPECT_TRUE(inA(corners[1]) && inB(corners[1]) && inA(corners[3]) && inB(corners[3]));
    }
}

namespace {

// A 10 x 6 texel rectangle at (4, 2) in a 32 x 16 texture, drawn at scale s about centre
// (100, 50), turned `deg` clockwise on a y-down target, flipped as asked.
void quadOf(double deg, double sx, double sy, bool flipX, bool flipY, Vec2 p[4], Vec2 t[4])
{
    const double r = deg * 3.14159265358979323846 / 180.0, c = std::cos(r), s = std::sin(r);
    const Vec2 texel[4] = {{4, 2}, {14, 2}, {14, 8}, {4, 8}};
    for (int i = 0; i < 4; ++i) {
        double lx = (texel[i].x - 9) * sx, ly = (texel[i].y - 5) * sy;
        if (flipX) lx = -lx;
        if (flipY) ly = -ly;
        p[i] = {float(100 + c * lx - s * ly), float(50 + s * lx + c * ly)};
        t[i] = texel[i];
    }
}

} // namespace

TEST(FitRectCopy, TurnsAndFlipsBecomeCopies)
{
    struct Case {
        double deg;
        bool flipX, flipY;
        double angle;
        bool wantFlipX, wantFlipY;
    } cases[] = {
        {0, false, false, 0, false, false},  {0, true, false, 0, true, false},     {0, false, true, 0, false, true},
        {180, false, false, 0, true, true},  {90, false, false, 90, false, false}, {-90, false, false, 90, true, true},
        {270, true, false, 90, false, true}, {30, false, false, 30, false, false}, {135, false, false, -45, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deg);
        Vec2 p[4], t[4];
        quadOf(c.deg, 2.0, 1.5, c.flipX, c.flipY, p, t);
        RectCopy rc;
        ASSERT_TRUE(fitRectCopy(p, t, 32, 16, rc));
        EXPECT_EQ(rc.src, (PixelRect{4, 2, 10, 6}));
        EXPECT_NEAR(rc.angle, c.angle, 1e-3);
        EXPECT_EQ(rc.flipX, c.wantFlipX);
        EXPECT_EQ(rc.flipY, c.wantFlipY);
        EXPECT_NEAR(rc.w, 20.f, 1e-3f);
        EXPECT_NEAR(rc.h, 9.f, 1e-3f);
        EXPECT_NEAR(rc.x + rc.w / 2, 100.f, 1e-3f);
        EXPECT_NEAR(rc.y + rc.h / 2, 50.f, 1e-3f);
    }
    // Exact quarter turns come out exactly, so backends can pick their exact paths.
    Vec2 p[4], t[4];
    quadOf(90.00001, 1, 1, false, false, p, t);
    RectCopy rc;
    ASSERT_TRUE(fitRectCopy(p, t, 32, 16, rc));
    EXPECT_EQ(rc.angle, 90.0);
}

TEST(FitRectCopy, RefusesWhatACopyCannotDraw)
{
    Vec2 p[4], t[4];
    RectCopy rc;
    // A rotated non-uniform scale is a shear on the target.
    quadOf(0, 2, 1, false, false, p, t);
    for (Vec2& q : p) q = {q.x + 0.3f * q.y, q.y};
    EXPECT_FALSE(fitRectCopy(p, t, 32, 16, rc));
    // Texels between whole texels.
    quadOf(0, 1, 1, false, false, p, t);
    t[0].x += 0.5f, t[3].x += 0.5f;
    EXPECT_FALSE(fitRectCopy(p, t, 32, 16, rc));
    // Texels outside the texture (repeat).
    quadOf(0, 1, 1, false, false, p, t);
    EXPECT_FALSE(fitRectCopy(p, t, 12, 16, rc));
    // Texels that are no rectangle (a turned window onto the texture).
    quadOf(0, 1, 1, false, false, p, t);
    t[1] = {14, 3};
    t[2] = {14, 9};
    EXPECT_FALSE(fitRectCopy(p, t, 32, 16, rc));
    // Corners that are no parallelogram.
    quadOf(0, 1, 1, false, false, p, t);
    p[2].x += 2;
    EXPECT_FALSE(fitRectCopy(p, t, 32, 16, rc));
    // Not a number.
    quadOf(0, 1, 1, false, false, p, t);
    p[1].x = std::nanf("");
    EXPECT_FALSE(fitRectCopy(p, t, 32, 16, rc));
}

TEST(FitAxisRect, OnlyAxisAlignedRectangles)
{
    const Vec2 rect[4] = {{1, 9}, {11, 9}, {11, 4}, {1, 4}};
    Rect r;
    ASSERT_TRUE(fitAxisRect(rect, r));
    EXPECT_EQ(r, Rect(1, 4, 10, 5));
    const Vec2 diamond[4] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    EXPECT_FALSE(fitAxisRect(diamond, r));
    const Vec2 flat[4] = {{1, 4}, {11, 4}, {11, 4}, {1, 4}};
    EXPECT_FALSE(fitAxisRect(flat, r));
}

namespace {

double area(const RasterVertex* t)
{
    return std::fabs((t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y)) / 2;
}

} // namespace

// Pieces keep the picture: each stays within the filler's sums, their texels are the
// same linear function of position as the whole's, and together they cover the view.
TEST(SplitForSoftwareRaster, PiecesFitAndCoverTheView)
{
    struct Case {
        const char* name;
        RasterVertex t[3];
        Rect view;
    } cases[] = {
        {"backdrop half at 2732x2048",
         {{0, 0, 0, 0, {}}, {2732, 0, 1136, 0, {}}, {0, 2048, 0, 640, {}}},
         Rect(0, 0, 2732, 2048)},
        {"huge texels last",
         {{0, 0, 0, 0, {}}, {1920, 1080, 2048, 2048, {}}, {1920, 0, 2048, 0, {}}},
         Rect(0, 0, 1920, 1080)},
        {"far off corners",
         {{-1e7, -1e7, 0, 0, {}}, {1e7, -1e7, 512, 0, {}}, {0, 1e7, 256, 512, {}}},
         Rect(0, 0, 640, 480)},
        {"largest frame",
         {{0, 0, 0, 0, {}}, {16384, 0, 4096, 0, {}}, {0, 16384, 0, 4096, {}}},
         Rect(0, 0, 16384, 16384)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RasterVertex> out;
        splitForSoftwareRaster(c.t, c.view, c.view, out);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.size() % 3, 0u);
        // Texels as a linear function of position, from the whole triangle.
        const RasterVertex* t = c.t;
        const double det = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
        auto texelAt = [&](double x, double y) {
            const double b1 = ((x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (y - t[0].y)) / det;
            const double b2 = ((t[1].x - t[0].x) * (y - t[0].y) - (x - t[0].x) * (t[1].y - t[0].y)) / det;
            return std::pair{t[0].u + b1 * (t[1].u - t[0].u) + b2 * (t[2].u - t[0].u),
                             t[0].v + b1 * (t[1].v - t[0].v) + b2 * (t[2].v - t[0].v)};
        };
        double covered = 0;
        for (size_t i = 0; i < out.size(); i += 3) {
            ASSERT_TRUE(fitsSoftwareRaster(&out[i])) << "piece " << i / 3;
            for (size_t k = 0; k < 3; ++k) {
                const auto [u, v] = texelAt(out[i + k].x, out[i + k].y);
                EXPECT_NEAR(out[i + k].u, u, 1e-6 * std::max(1.0, std::fabs(u)));
                EXPECT_NEAR(out[i + k].v, v, 1e-6 * std::max(1.0, std::fabs(v)));
                EXPECT_GT(out[i + k].x, c.view.minX() - 2048);
                EXPECT_LT(out[i + k].x, c.view.maxX() + 2048);
            }
            covered += area(&out[i]);
        }
        // At least the part of the triangle inside the view is there (pieces reach a
        // little past it).
        EXPECT_GT(covered, 0.0);
        if (std::string(c.name) != "far off corners")
            EXPECT_NEAR(covered, area(c.t), area(c.t) * 1e-6 + 1);
        else
            EXPECT_GE(covered, c.view.size.width * c.view.size.height - 1);
    }
}

TEST(SplitForSoftwareRaster, DropsWhatCannotShow)
{
    std::vector<RasterVertex> out;
    const RasterVertex outside[3] = {{-50, -50, 0, 0, {}}, {-10, -50, 0, 0, {}}, {-50, -10, 0, 0, {}}};
    splitForSoftwareRaster(outside, Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), out);
    EXPECT_TRUE(out.empty());
    const RasterVertex nan[3] = {{std::nan(""), 0, 0, 0, {}}, {10, 0, 0, 0, {}}, {0, 10, 0, 0, {}}};
    splitForSoftwareRaster(nan, Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), out);
    EXPECT_TRUE(out.empty());
    const RasterVertex inf[3] = {{0, 0, 0, 0, {}}, {INFINITY, 0, 0, 0, {}}, {0, 10, 0, 0, {}}};
    splitForSoftwareRaster(inf, Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), out);
    EXPECT_TRUE(out.empty());
    // A small one inside passes as it is, its smallest texels last.
    const RasterVertex small[3] = {{0, 0, 0, 0, {}}, {10, 0, 8, 0, {}}, {0, 10, 0, 8, {}}};
    splitForSoftwareRaster(small, Rect(0, 0, 100, 100), Rect(0, 0, 100, 100), out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].u, 0.0);
    EXPECT_EQ(out[2].v, 0.0);
}
