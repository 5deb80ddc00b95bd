#pragma once
// The band-limited waveforms: the naive waveforms with every step and corner
// replaced by its band-limited shape, worked out from the phase alone.
//
// A step of height J at time t0 becomes J x H(t - t0), H the integral of a
// windowed-sinc impulse response h (a Kaiser window, reaching 8 samples either
// side, cutoff 0.4 of the sample rate); a corner where the slope changes by S
// per sample becomes S x the integral of H. So a waveform is its naive value
// plus, for every edge within reach of the sample, a residual:
// - a step: -J g(s) at s samples after the edge, +J g(s) at s samples before it,
//   with g(s) = H(-s), 0.5 at the edge and 0 at the reach;
// - a corner: S q(s) on both sides, with q(s) = the integral of g from s to the reach.
// The kernel is symmetric, so the band-limited waveform keeps the naive one's
// phase (no delay, no phase shift of its harmonics). Its response is within
// 0.3 dB of flat up to 0.3 of the sample rate, 30 dB down at half the rate and
// 60 dB or more down from 0.55 of it on, so what folds back below 0.45 of the
// rate (below 21.6 kHz at 48 kHz) is 60 dB down or more. The edges are placed
// from the phase and the current phase step, so the oscillator needs no state
// besides its phase.
//
// g and q are kept as polynomials of degree 6 per sample of distance (within
// 2e-6 of the integrals), evaluated by Horner's rule in double precision: the
// vector lanes (engine/VoiceLanes.cpp) use the same table in the same order.

#include <cstdint>

namespace talvane::bandlimit
{

constexpr int kernelReach = 8;                  // samples either side of an edge
constexpr int segmentCoefficients = 7;          // degree 6 per sample of distance
constexpr int kernelSegments = kernelReach + 1; // the last one is all zeros, for s >= the reach
constexpr double kernelCutoff = 0.4;            // of the sample rate
constexpr double kernelKaiserBeta = 8.0;

// Residual kinds, the first index of the table.
enum ResidualKind : int32_t
{
    stepResidualKind = 0,  // g
    cornerResidualKind = 1 // q
};

// Coefficients of the polynomial in v = 2 (s - m) - 1 on segment m <= s < m + 1,
// lowest power first.
struct ResidualTable
{
    double coefficients[2][kernelSegments][segmentCoefficients];
};

// Built once when the program loads.
const ResidualTable& residualTable();

// The residual of a kind at distance s >= 0 samples from its edge; 0 from the
// reach on (and for NaN).
double residual(int32_t kind, double s);

// The integrals the table approximates, computed directly (slowly): for tests.
double exactStepResidual(double s);
double exactCornerResidual(double s);

// What the band-limiting needs of a waveform: edge A at phase 0, edge B at
// edgeB (0..1); a step of jump J or a corner whose slope changes by S per
// cycle (S x phase step per sample) at each; the residual kind, and the sign
// of an edge that has passed (-1 for steps, +1 for corners).
struct WaveformEdges
{
    double edgeB = 0.0;
    double jumpA = 0.0, jumpB = 0.0;
    double slopeA = 0.0, slopeB = 0.0;
    double pastSign = -1.0;
    int32_t kind = stepResidualKind;
};

// The edges of a waveform; the pulse falls at pulseEdge, the share of the
// cycle it is high (pulseHighFraction, clamped to 0..1 here). An unknown
// waveform has none.
WaveformEdges waveformEdges(int32_t waveform, double pulseEdge);

// How many occurrences of each edge the lanes must look at for steps up to
// maxPhaseStep (cycles per sample): 0 when only the nearest one can be within
// reach (a period of at least twice the reach), else n: the edges n cycles
// around the sample on either side.
int edgeOccurrences(double maxPhaseStep);
constexpr int maxEdgeOccurrences = 16;

// The band-limited waveform at phase 0 <= p < 1 advancing by phaseStep cycles
// per sample; silent (0) for an unknown waveform. The pulse width is used
// unclamped, as the naive pulse's: beyond the ends it holds +1 or -1.
float bandLimitedWaveformValue(int32_t waveform, double phase, double phaseStep, float pulseWidth);

} // namespace talvane::bandlimit
