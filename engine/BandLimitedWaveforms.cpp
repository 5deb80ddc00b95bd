#include "engine/BandLimitedWaveforms.h"
#include "engine/Oscillators.h"

#include <algorithm>
#include <cmath>

namespace talvane::bandlimit
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The modified Bessel function I0 by its power series (converges for any x;
// the Kaiser window needs x <= beta).
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    const double quarter = x * x * 0.25;
    for (int k = 1; k < 60; ++k)
    {
        term *= quarter / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

// The window's divisor, worked out once.
const double besselI0OfBeta = besselI0(kernelKaiserBeta);

// The impulse response, not yet scaled to unit area: sinc at the cutoff
// times the Kaiser window over -reach..reach.
double impulse(double t)
{
    const double a = std::abs(t);
    if (a >= kernelReach)
        return 0.0;
    const double x = 2.0 * kernelCutoff * t;
    const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
    const double r = a / kernelReach;
    return sinc * besselI0(kernelKaiserBeta * std::sqrt(1.0 - r * r)) / besselI0OfBeta;
}

// The integral of f over a..b by Simpson's rule on n (even) intervals.
template <typename F> double integrate(F f, double a, double b, int n)
{
    const double step = (b - a) / n;
    double sum = f(a) + f(b);
    for (int i = 1; i < n; ++i)
        sum += f(a + step * i) * (i % 2 == 1 ? 4.0 : 2.0);
    return sum * step / 3.0;
}

// The integrals of h and of u h over a..b side by side, each as integrate
// gives it: h is worked out once per point for both.
struct Integrals
{
    double ofH, ofUH;
};

Integrals integrateImpulse(double a, double b, int n)
{
    const double step = (b - a) / n;
    const double ha = impulse(a), hb = impulse(b);
    double sum = ha + hb;
    double sumU = a * ha + b * hb;
    for (int i = 1; i < n; ++i)
    {
        const double u = a + step * i;
        const double h = impulse(u);
        const double weight = i % 2 == 1 ? 4.0 : 2.0;
        sum += h * weight;
        sumU += (u * h) * weight;
    }
    return {sum * step / 3.0, sumU * step / 3.0};
}

constexpr int intervalsPerSample = 512;

// The integrals of h and of u h from s to the reach, over the area of h.
struct Tail
{
    double area, moment;
};

double impulseArea()
{
    return 2.0 * integrate(impulse, 0.0, kernelReach, kernelReach * intervalsPerSample);
}

Tail tailFrom(double s)
{
    static const double area = impulseArea();
    if (s >= kernelReach)
        return {0.0, 0.0};
    const int n = std::max(2, 2 * static_cast<int>(std::ceil((kernelReach - s) * intervalsPerSample / 2.0)));
    const Integrals integrals = integrateImpulse(s, kernelReach, n);
    return {integrals.ofH / area, integrals.ofUH / area};
}

ResidualTable buildTable()
{
    ResidualTable table{};
    constexpr int degree = segmentCoefficients - 1;
    // A segment's upper end is the next one's lower end: its tail is kept.
    double sharedS = -1.0;
    Tail sharedTail{};
    for (int m = 0; m < kernelReach; ++m)
    {
        // Values at the Chebyshev-Lobatto points of the segment (its two ends
        // among them, so the pieces join), then the interpolating polynomial.
        double g[segmentCoefficients], q[segmentCoefficients];
        double upperS = -1.0;
        Tail upperTail{};
        for (int i = 0; i <= degree; ++i)
        {
            const double v = std::cos(pi * i / degree);
            const double s = m + (v + 1.0) * 0.5;
            const Tail tail = s == sharedS ? sharedTail : tailFrom(s);
            if (i == 0)
            {
                upperS = s;
                upperTail = tail;
            }
            g[i] = tail.area;
            q[i] = tail.moment - s * tail.area; // the integral of (u - s) h(u)
        }
        sharedS = upperS;
        sharedTail = upperTail;
        for (int kind = 0; kind < 2; ++kind)
        {
            const double* values = kind == stepResidualKind ? g : q;
            // Chebyshev coefficients c_k of the interpolant (a discrete cosine transform).
            double c[segmentCoefficients];
            for (int k = 0; k <= degree; ++k)
            {
                double sum = 0.0;
                for (int i = 0; i <= degree; ++i)
                    sum += values[i] * std::cos(pi * i * k / degree) * (i == 0 || i == degree ? 0.5 : 1.0);
                c[k] = sum * 2.0 / degree * (k == 0 || k == degree ? 0.5 : 1.0);
            }
            // The same polynomial in powers of v: T_k by its recurrence.
            double tPrevious[segmentCoefficients] = {1.0}, t[segmentCoefficients] = {0.0, 1.0};
            double* power = table.coefficients[kind][m];
            power[0] += c[0];
            for (int j = 0; j < segmentCoefficients; ++j)
                power[j] += c[1] * t[j];
            for (int k = 2; k <= degree; ++k)
            {
                double next[segmentCoefficients] = {};
                for (int j = 0; j < segmentCoefficients; ++j)
                    next[j] = (j > 0 ? 2.0 * t[j - 1] : 0.0) - tPrevious[j];
                for (int j = 0; j < segmentCoefficients; ++j)
                {
                    tPrevious[j] = t[j];
                    t[j] = next[j];
                    power[j] += c[k] * t[j];
                }
            }
        }
    }
    return table;
}

const ResidualTable table = buildTable();
} // namespace

const ResidualTable& residualTable()
{
    return table;
}

double residual(int32_t kind, double s)
{
    s = s < kernelReach ? s : static_cast<double>(kernelReach); // NaN too
    s = s > 0.0 ? s : 0.0;                                      // no edge lies closer than on the sample
    const auto m = static_cast<int32_t>(s);
    const double v = 2.0 * (s - static_cast<double>(m)) - 1.0;
    const double* c = table.coefficients[kind][m];
    double r = c[6];
    r = r * v + c[5];
    r = r * v + c[4];
    r = r * v + c[3];
    r = r * v + c[2];
    r = r * v + c[1];
    r = r * v + c[0];
    return r;
}

double exactStepResidual(double s)
{
    return tailFrom(s).area;
}

double exactCornerResidual(double s)
{
    const Tail tail = tailFrom(s);
    return tail.moment - s * tail.area;
}

WaveformEdges waveformEdges(int32_t waveform, double pulseEdge)
{
    WaveformEdges e;
    switch (waveform)
    {
        case waveformPulse:
            // Beyond the ends both edges meet at 0 or 1 and cancel: a constant.
            e.edgeB = std::clamp(pulseEdge, 0.0, 1.0);
            e.jumpA = 2.0;
            e.jumpB = -2.0;
            break;
        case waveformSquare:
            e.edgeB = 0.5;
            e.jumpA = 2.0;
            e.jumpB = -2.0;
            break;
        case waveformSawtooth:
            e.jumpA = 2.0;
            break;
        case waveformTriangle:
            e.edgeB = 0.5;
            e.slopeA = 8.0;
            e.slopeB = -8.0;
            e.pastSign = 1.0;
            e.kind = cornerResidualKind;
            break;
        default:
            break;
    }
    return e;
}

int edgeOccurrences(double maxPhaseStep)
{
    if (!(maxPhaseStep * (2 * kernelReach) <= 1.0))
    {
        const double n = std::floor(std::min(maxPhaseStep, 2.0) * kernelReach) + 1.0;
        return static_cast<int>(std::min(n, static_cast<double>(maxEdgeOccurrences)));
    }
    return 0;
}

namespace
{
// The residuals of one edge whose last crossing lies `since` cycles (0..1) back.
double edgeCorrection(const WaveformEdges& e, double amplitude, double since, double phaseStep)
{
    double sum = 0.0;
    for (int j = 0; j < maxEdgeOccurrences; ++j)
    {
        const double past = (since + j) / phaseStep;
        const double coming = (j + 1.0 - since) / phaseStep;
        if (!(past < kernelReach) && !(coming < kernelReach))
            break;
        sum += amplitude * (e.pastSign * residual(e.kind, past) + residual(e.kind, coming));
    }
    return sum;
}
} // namespace

float bandLimitedWaveformValue(int32_t waveform, double phase, double phaseStep, float pulseWidth)
{
    const double p = phase;
    const WaveformEdges e = waveformEdges(waveform, static_cast<double>(pulseHighFraction(pulseWidth)));
    double y;
    switch (waveform)
    {
        case waveformPulse:
        case waveformSquare:
            y = p < e.edgeB ? 1.0 : -1.0;
            break;
        case waveformSawtooth:
            y = 1.0 + -2.0 * p;
            break;
        case waveformTriangle:
            y = p < 0.5 ? -1.0 + 4.0 * p : 3.0 + -4.0 * p;
            break;
        default:
            return 0.0f;
    }
    const double sinceB = p - e.edgeB < 0.0 ? p - e.edgeB + 1.0 : p - e.edgeB;
    const double a = edgeCorrection(e, e.jumpA + e.slopeA * phaseStep, p, phaseStep);
    const double b = edgeCorrection(e, e.jumpB + e.slopeB * phaseStep, sinceB, phaseStep);
    return static_cast<float>(y + a + b);
}

} // namespace talvane::bandlimit
