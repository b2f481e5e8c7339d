/*
 * Turns RGBA frames into float luma planes, crops or shrinks them, and scores how alike two of
 * them are. A frame drawn larger passes through LumaOf and AreaResize, and RowsOf if only a band
 * matters, before MeanSsim and Psnr compare it with one of the target size. Both scores take their
 * loop bounds from the first picture and index the second with them, so the two must have equal
 * dimensions.
 */
#include "support/image_compare.h"

#include <algorithm>
#include <cmath>

Picture LumaOf(const std::vector<unsigned char>& rgba, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.luma.resize(size_t(width) * height);
    for (size_t i = 0; i < p.luma.size(); ++i)
        p.luma[i] = 0.299f * rgba[i * 4] + 0.587f * rgba[i * 4 + 1] + 0.114f * rgba[i * 4 + 2];
    return p;
}

Picture RowsOf(const Picture& picture, int top, int rows) {
    Picture p;
    p.width = picture.width;
    p.height = rows;
    // Rows lie one after another, so a band is a single contiguous copy; top + rows must not
    // exceed the picture's height.
    p.luma.assign(picture.luma.begin() + size_t(top) * picture.width,
                  picture.luma.begin() + size_t(top + rows) * picture.width);
    return p;
}

namespace {

// Weights of the source pixels that target pixel i covers on one axis, as (first, weights).
struct Span {
    int first;
    std::vector<double> weights;
};

// Each target pixel covers source / target source pixels, and its weights add up to 1, which keeps
// the brightness. For 5 pixels reduced to 2 the step is 2.5: pixel 0 gets 0.4, 0.4, 0.2 from
// source 0, and pixel 1 gets 0.2, 0.4, 0.4 from source 2.
std::vector<Span> Spans(int source, int target) {
    std::vector<Span> spans(target);
    const double step = double(source) / target;
    for (int i = 0; i < target; ++i) {
        const double from = i * step, to = (i + 1) * step;
        Span& span = spans[i];
        span.first = int(std::floor(from));
        // The test against source stops a rounded-up end from adding a pixel past the edge.
        for (int s = span.first; s < source && s < to; ++s)
            span.weights.push_back((std::min(to, s + 1.0) - std::max(from, double(s))) / step);
    }
    return spans;
}

}  // namespace

Picture AreaResize(const Picture& picture, int width, int height) {
    const std::vector<Span> xs = Spans(picture.width, width), ys = Spans(picture.height, height);
    // An area weight is the product of a row and a column weight, so two one-axis passes suffice;
    // this buffer has the source width and the target height.
    std::vector<double> rows(size_t(picture.width) * height, 0.0);  // resized vertically first
    for (int y = 0; y < height; ++y)
        for (size_t k = 0; k < ys[y].weights.size(); ++k)
            for (int x = 0; x < picture.width; ++x)
                rows[size_t(y) * picture.width + x] +=
                    ys[y].weights[k] * picture.luma[size_t(ys[y].first + k) * picture.width + x];
    Picture p;
    p.width = width;
    p.height = height;
    p.luma.assign(size_t(width) * height, 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum = 0.0;
            for (size_t k = 0; k < xs[x].weights.size(); ++k)
                sum += xs[x].weights[k] * rows[size_t(y) * picture.width + xs[x].first + k];
            p.luma[size_t(y) * width + x] = float(sum);
        }
    return p;
}

double MeanSsim(const Picture& a, const Picture& b) {
    // These keep the quotient defined on flat windows: two black ones give c1 * c2 / (c1 * c2) =
    // 1.
    const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0.0;
    int windows = 0;
    // Only whole windows count: with 274 rows the last starts at 264, leaving the bottom two rows
    // out.
    for (int y = 0; y + 8 <= a.height; y += 4)
        for (int x = 0; x + 8 <= a.width; x += 4) {
            double ma = 0, mb = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    ma += a.luma[size_t(y + j) * a.width + x + i];
                    mb += b.luma[size_t(y + j) * b.width + x + i];
                }
            ma /= 64;
            mb /= 64;
            double va = 0, vb = 0, cov = 0;
            for (int j = 0; j < 8; ++j)
                for (int i = 0; i < 8; ++i) {
                    double da = a.luma[size_t(y + j) * a.width + x + i] - ma;
                    double db = b.luma[size_t(y + j) * b.width + x + i] - mb;
                    va += da * da;
                    vb += db * db;
                    cov += da * db;
                }
            va /= 63;
            vb /= 63;
            cov /= 63;
            total += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++windows;
        }
    // A picture under 8 pixels on either side has no window and scores 1.
    return windows ? total / windows : 1.0;
}

double Psnr(const Picture& a, const Picture& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.luma.size(); ++i) {
        double d = double(a.luma[i]) - b.luma[i];
        sum += d * d;
    }
    double mse = sum / double(a.luma.size());
    // The cap avoids dividing by zero; a mean squared error of 1 gives about 48.1 dB.
    return mse <= 1e-10 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
