// Picture comparison for frames drawn at different sizes: an area-filter resize and SSIM and PSNR
// on luma.
#pragma once

#include <vector>

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<float> luma;  // 0-255, top row first
};

// Luma (Rec. 601 weights) of an RGBA picture, top row first.
Picture LumaOf(const std::vector<unsigned char>& rgba, int width, int height);
// Rows [top, top + rows) of a picture.
Picture RowsOf(const Picture& picture, int top, int rows);
// Resized with an area filter: every target pixel is the mean of the source area it covers,
// partly covered source pixels weighted by their share.
Picture AreaResize(const Picture& picture, int width, int height);
// Mean structural similarity over 8x8 windows (step 4); 1 for identical pictures.
double MeanSsim(const Picture& a, const Picture& b);
// Peak signal-to-noise ratio in dB (99 for identical pictures).
double Psnr(const Picture& a, const Picture& b);
