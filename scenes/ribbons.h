// Ribbon curves: two flat bands crawling along a closed-form 3D curve.
#pragma once

#include "common/demo_types.h"

void DrawRibbon(float startMs, float endMs, float xAmplitude, float yAmplitude, float zAmplitude,
                const float colour[3]);
void EmitRibbonSegment(float x, float y, float z, float width);

// The point of the curve at parameter u, rounded to floats as it is passed to EmitRibbonSegment.
Vector3 RibbonCurvePoint(double u, float xAmplitude, float yAmplitude, float zAmplitude);

// Both bands of the show: the magenta one widening with the clock, the cyan one fixed.
void DrawRibbonScene();
