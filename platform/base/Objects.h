// Points and rectangles in character cells. A rectangle's B corner is exclusive.
#pragma once
#include <algorithm>

struct TPoint {
    int X = 0;
    int Y = 0;
    TPoint() = default;
    TPoint(int x, int y) : X(x), Y(y) {}
    // Changes this point; the binary operators below work on a copy of their left operand.
    TPoint& operator+=(const TPoint& p) {
        X += p.X;
        Y += p.Y;
        return *this;
    }
    TPoint& operator-=(const TPoint& p) {
        X -= p.X;
        Y -= p.Y;
        return *this;
    }
    friend TPoint operator+(TPoint a, const TPoint& b) { return a += b; }
    friend TPoint operator-(TPoint a, const TPoint& b) { return a -= b; }
    friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
};

// Width is B.X - A.X. The modifying methods change the rectangle in place and return it for
// chaining, so copy it first if the old one is still needed.
struct TRect {
    TPoint A, B;
    TRect() = default;
    TRect(int ax, int ay, int bx, int by) : A(ax, ay), B(bx, by) {}
    TRect(TPoint a, TPoint b) : A(a), B(b) {}

    TRect& Move(int dx, int dy) {
        A.X += dx;
        A.Y += dy;
        B.X += dx;
        B.Y += dy;
        return *this;
    }
    // Negative amounts shrink, and may cross the corners: (0, 0, 4, 1) after Grow(-3, 0) has A.X 3
    // and B.X 1, which Empty() reports.
    TRect& Grow(int dx, int dy) {
        A.X -= dx;
        A.Y -= dy;
        B.X += dx;
        B.Y += dy;
        return *this;
    }
    // Rectangles that do not meet leave A beyond B, so test Empty() before using the result.
    TRect& Intersect(const TRect& r) {
        A.X = std::max(A.X, r.A.X);
        A.Y = std::max(A.Y, r.A.Y);
        B.X = std::min(B.X, r.B.X);
        B.Y = std::min(B.Y, r.B.Y);
        return *this;
    }
    // An empty operand still counts: joining with (0, 0, 0, 0) stretches the result to the origin.
    TRect& Union(const TRect& r) {
        A.X = std::min(A.X, r.A.X);
        A.Y = std::min(A.Y, r.A.Y);
        B.X = std::max(B.X, r.B.X);
        B.Y = std::max(B.Y, r.B.Y);
        return *this;
    }
    bool Contains(const TPoint& p) const { return p.X >= A.X && p.X < B.X && p.Y >= A.Y && p.Y < B.Y; }
    bool Empty() const { return A.X >= B.X || A.Y >= B.Y; }
    friend bool operator==(const TRect& a, const TRect& b) { return a.A == b.A && a.B == b.B; }
};
