// Ribbon curves: two flat bands crawling along a closed-form 3D curve.
#pragma once

void DrawRibbon(float startMs, float endMs, float xAmplitude, float yAmplitude, float zAmplitude,
                const float colour[3]);
void EmitRibbonSegment(float x, float y, float z, float width);

void RunRibbonEntry();
