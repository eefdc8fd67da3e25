#include "platform/values/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(NumberText, ShortestRoundTripLayout) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {10.0, "10.0"},
        {-3.0, "-3.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.5, "0.5"},
        {2.25, "2.25"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.000015, "1.5e-05"},
        {-0.000015, "-1.5e-05"},
        {100000.0, "100000.0"},
        {123456.789, "123456.789"},
        {0.6000000000000001, "0.6000000000000001"},
        {1e16, "10000000000000000.0"},
        {18014398509481984.0, "18014398509481984.0"},
        {1e17, "1e+17"},
        {2.5e20, "2.5e+20"},
        {1e200, "1e+200"},
        {5e-324, "5e-324"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::numberText(c.value), c.text) << c.text;
    }
}

TEST(NumberText, ReadsBackAsTheSameValue) {
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 2.302958588170429, 6.1e-17, 1e-300, 12345678.9}) {
        EXPECT_EQ(std::stod(platform::numberText(v)), v);
    }
}

}  // namespace
