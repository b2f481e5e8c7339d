// The spectrum: a Hann-windowed kissfft of the decoded PCM around the stream's position, which is
// the same whatever the output (the sound card's own mix is never read back).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/sound_internal.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

}  // namespace

void SoundPrepareSpectrum() {
    SoundSpectrumState& spectrum = Sound.spectrum;
    if (spectrum.plan == nullptr) spectrum.plan = kiss_fftr_alloc(SoundSpectrumWindow, 0, nullptr, nullptr);
    double sum = 0.0;
    for (int n = 0; n < SoundSpectrumWindow; ++n) {
        spectrum.hann[n] = float(0.5 - 0.5 * std::cos(2.0 * Pi * n / SoundSpectrumWindow));
        sum += spectrum.hann[n];
    }
    // A sine of amplitude A gives A * sum / 2 in its bin.
    spectrum.hannScale = float(2.0 / sum);
    std::fill(spectrum.bins, spectrum.bins + SoundSpectrumBins, 0.0f);
}

void SoundReleaseSpectrum() {
    if (Sound.spectrum.plan != nullptr) kiss_fftr_free(Sound.spectrum.plan);
    Sound.spectrum.plan = nullptr;
}

void SoundSpectrumEnable(bool active) {
    SoundSpectrumState& spectrum = Sound.spectrum;
    spectrum.active = active && Sound.ready;
    if (!spectrum.active) std::fill(spectrum.bins, spectrum.bins + SoundSpectrumBins, 0.0f);
}

const float* SoundGetSpectrum(int windows, int spacingFrames) {
    SoundSpectrumState& spectrum = Sound.spectrum;
    std::fill(spectrum.bins, spectrum.bins + SoundSpectrumBins, 0.0f);
    const SoundStream& s = Sound.stream;
    const bool playing = s.open && s.started && !s.paused && !s.silent;
    if (!spectrum.active || spectrum.plan == nullptr || !playing) return spectrum.bins;
    windows = std::clamp(windows, 1, SoundSpectrumMaxWindows);
    spacingFrames = std::clamp(spacingFrames, 0, SoundSpectrumMaxSpacing);

    LockSoundStream();
    const int64_t centre = int64_t(SoundCurrentFrame(&Sound.stream, SoundNowNs()));
    UnlockSoundStream();
    // The PCM is only replaced by this thread's calls, so it is read without the lock.
    const int64_t span = SoundSpectrumWindow + int64_t(windows - 1) * spacingFrames;
    const int64_t first = centre - span / 2;
    // The same bins whether the decode is done or still on its way.
    SoundWaitForFrames(s, first + span);
    const int64_t frameCount = SoundReadyFrames(s);
    for (int w = 0; w < windows; ++w) {
        const int64_t start = first + int64_t(w) * spacingFrames;
        float windowed[SoundSpectrumWindow];
        for (int n = 0; n < SoundSpectrumWindow; ++n) {
            // The mono mix; silence before the start and after the end of the track.
            const int64_t frame = start + n;
            float mono = 0.0f;
            if (frame >= 0 && frame < frameCount) {
                const int16_t* p = s.pcm + frame * 2;
                mono = (float(p[0]) + float(p[1])) * (0.5f / 32768.0f);
            }
            windowed[n] = mono * spectrum.hann[n];
        }
        kiss_fft_cpx bins[SoundSpectrumWindow / 2 + 1];
        kiss_fftr(spectrum.plan, windowed, bins);
        for (int k = 0; k < SoundSpectrumBins; ++k) {
            float magnitude = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i) * spectrum.hannScale;
            spectrum.bins[k] = std::max(spectrum.bins[k], std::min(magnitude, 1.0f));
        }
    }
    return spectrum.bins;
}
