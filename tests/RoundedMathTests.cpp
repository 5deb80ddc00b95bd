// 2^x and sin(x) worked out in double precision and rounded once: the
// correctly rounded float (long double as the exact value), at most one unit
// in the last place from the library's exp2f and sinf and rarely that, and the
// block forms give the bits of the single form.
#include "engine/RoundedMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace talvane::testing
{
namespace
{

// The distance in representable floats: neighbours of one sign have bit patterns 1 apart. Widening
// to 64 bits first keeps the subtraction from overflowing, and zeros of opposite sign come out
// 2^31 apart, so a lost sign on zero breaks a limit of one.
int64_t ulpsApart(float a, float b)
{
    return std::abs(int64_t{std::bit_cast<int32_t>(a)} - int64_t{std::bit_cast<int32_t>(b)});
}

struct Law
{
    const char* name;
    float (*rounded)(float);
    void (*block)(const float*, float*, int, VoicePath);
    float (*library)(float);
    long double (*exact)(long double);
    float from, to; // the arguments the engine gives it
};

// Each rounded function is named twice: the type of the field picks the single or the block
// overload.
const Law laws[] = {
    {"exp2", exp2Rounded, exp2Rounded, [](float x) { return std::exp2(x); },
     [](long double x) { return std::exp2(x); }, -4.0f, 4.0f},
    {"sin", sinRounded, sinRounded, [](float x) { return std::sin(x); },
     [](long double x) { return std::sin(x); }, 0.0f, 6.2831855f},
};

} // namespace

TEST(RoundedMath, GivesTheCorrectlyRoundedValueAndStaysWithinAnUlpOfTheLibrary)
{
    for (const Law& law : laws)
    {
        int64_t count = 0, misrounded = 0, offLibrary = 0;
        int64_t worstLibrary = 0;
        // Every 127th float of the range: all exponents, mantissas of every pattern.
        for (int32_t bits = std::bit_cast<int32_t>(law.from > 0.0f ? law.from : 0.0f);; bits += 127)
        {
            const float magnitude = std::bit_cast<float>(bits);
            // The only way out of the loop. The bound is the wider end of the range, so a range on
            // one side of zero still meets both signs here and drops the wrong one below.
            if (magnitude > std::max(std::abs(law.from), std::abs(law.to)))
                break;
            for (const float x : {magnitude, -magnitude})
            {
                // For sin this drops the negatives but keeps -0.0, which does not compare less
                // than 0.0.
                if (x < law.from || x > law.to)
                    continue;
                const float value = law.rounded(x);
                ++count;
                // The cast is the one rounding of the long double result. This comparison takes
                // 0.0 and -0.0 as equal; the distance below does not.
                misrounded += value != static_cast<float>(law.exact(static_cast<long double>(x))) ? 1 : 0;
                const int64_t apart = ulpsApart(value, law.library(x));
                offLibrary += apart != 0 ? 1 : 0;
                worstLibrary = std::max(worstLibrary, apart);
            }
        }
        // Guards against a sweep that tested next to nothing, and keeps the division below from a
        // zero count. exp2 gets about 17 million arguments from both signs, sin about 8.5 million.
        ASSERT_GT(count, 5000000) << law.name;
        EXPECT_EQ(misrounded, 0) << law.name;
        EXPECT_LE(worstLibrary, 1) << law.name;
        EXPECT_LT(static_cast<double>(offLibrary) / static_cast<double>(count), 2e-3) << law.name;
    }
}

TEST(RoundedMath, BlocksGiveTheBitsOfTheSingleFormAndPassOddArgumentsToTheLibrary)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> x;
    for (int i = 0; i < 997; ++i)
        x.push_back(static_cast<float>(i) * 0.0371f - 17.0f);
    // Beyond the fast ranges, and not finite, amid ordinary arguments.
    for (const float odd : {126.0f, 126.5f, -126.0f, -130.0f, 200.0f, 4096.0f, 4097.0f, -5000.0f, 1e30f, inf,
                            -inf, nan, 0.0f, -0.0f})
        x.insert(x.begin() + static_cast<std::ptrdiff_t>(x.size() / 3), odd);
    // The offsets shift the input's start and leave lengths of 1011, 1010 and 1008, which are 3, 2
    // and 0 past a multiple of eight, so whole blocks and leftovers both occur.
    for (const Law& law : laws)
        for (const VoicePath path : {VoicePath::sse2, fastestVoicePath()})
            for (const int offset : {0, 1, 3})
            {
                const int n = static_cast<int>(x.size()) - offset;
                // At least one element more than the block may write; the 99 at index n must
                // survive.
                std::vector<float> out(x.size() + 1, 99.0f);
                law.block(x.data() + offset, out.data(), n, path);
                for (int i = 0; i < n; ++i)
                {
                    const float single = law.rounded(x[static_cast<size_t>(i + offset)]);
                    // Compared as bits because NaN equals nothing, itself included, and -0.0 would
                    // pass for 0.0.
                    EXPECT_EQ(std::bit_cast<uint32_t>(out[static_cast<size_t>(i)]),
                              std::bit_cast<uint32_t>(single))
                        << law.name << " of " << x[static_cast<size_t>(i + offset)];
                }
                EXPECT_EQ(out[static_cast<size_t>(n)], 99.0f) << law.name << ": wrote past the block";
            }
    EXPECT_EQ(exp2Rounded(200.0f), std::exp2(200.0f));
    EXPECT_EQ(exp2Rounded(-130.0f), std::exp2(-130.0f));
    EXPECT_EQ(exp2Rounded(0.0f), 1.0f);
    EXPECT_EQ(exp2Rounded(3.0f), 8.0f);
    EXPECT_EQ(exp2Rounded(-126.0f), std::ldexp(1.0f, -126));
    EXPECT_EQ(sinRounded(0.0f), 0.0f);
    // The sign needs its own check, since -0.0 == 0.0 holds.
    EXPECT_TRUE(std::signbit(sinRounded(-0.0f)));
    EXPECT_EQ(sinRounded(5000.0f), std::sin(5000.0f));
    EXPECT_TRUE(std::isnan(sinRounded(nan)) && std::isnan(exp2Rounded(nan)) && std::isnan(sinRounded(inf)));
}

} // namespace talvane::testing
