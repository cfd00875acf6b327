// The simulated boot loader's options: what each item sets, and items that are refused.
#include "sim/boot_loader.h"

#include <gtest/gtest.h>

using namespace vyr::sim;

namespace {

struct OptionCase {
    const char* name;
    const char* text;
    bool ok;
    double lossPercent;
    quint32 seed;
};

const OptionCase Options[] = {
    {"Defaults", "", true, 0, 1},
    {"OnePercentSeeded", "loss=1,seed=7", true, 1, 7},
    {"Fraction", "loss=0.5", true, 0.5, 1},
    {"WithOtherItems", "drop-block=3,loss=5,seed=42,store=/tmp", true, 5, 42},
    {"NegativeLoss", "loss=-1", false, 0, 1},
    {"EverythingLost", "loss=100", false, 0, 1},
    {"LossNotANumber", "loss=some", false, 0, 1},
    {"SeedNotANumber", "seed=x", false, 0, 1},
};

class BootLoaderOptionsParse : public testing::TestWithParam<OptionCase> {};

TEST_P(BootLoaderOptionsParse, LossAndSeed) {
    const OptionCase& c = GetParam();
    QString error;
    const BootLoaderOptions o = ParseBootLoaderOptions(QString::fromLatin1(c.text), &error);
    EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
    EXPECT_EQ(o.lossPercent, c.lossPercent);
    EXPECT_EQ(o.seed, c.seed);
}

INSTANTIATE_TEST_SUITE_P(BootLoader, BootLoaderOptionsParse, testing::ValuesIn(Options),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
