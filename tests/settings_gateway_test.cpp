// The text a 'Settings' struct hands the driver through the plug-in in the stand-in host: every class in its exact digits.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "gateway_fixture.h"
#include "scripted_driver.h"
#include "stand_in_host.h"

namespace {

class SettingsGatewayTest : public GatewayFixture {};

mxArray *scalarOf(mxClassID classId, const void *element) {
    return standInCreateArray(classId, 1, 1, 1, element);
}

// Integer classes are read from their bytes: through a double, 2^60 + 1 would reach the camera as
// 2^60, and the uint64 values above INT64_MAX would not be whole numbers it can read at all.
TEST_F(SettingsGatewayTest, IntegerClassesReachTheDriverInTheirExactDigits) {
    const int64_t aboveDouble = (int64_t{1} << 60) + 1;
    const int64_t lowest = INT64_MIN;
    const uint64_t highest = UINT64_MAX;
    const uint64_t aboveInt64 = (uint64_t{1} << 63) + 1;
    const int8_t small = -128;
    const uint32_t word = UINT32_MAX;
    const double fraction = 0.1;
    const char *fields[] = {"A", "B", "C", "D", "E", "F", "G"};
    mxArray *values[] = {scalarOf(mxINT64_CLASS, &aboveDouble), scalarOf(mxINT64_CLASS, &lowest),
                         scalarOf(mxUINT64_CLASS, &highest),    scalarOf(mxUINT64_CLASS, &aboveInt64),
                         scalarOf(mxINT8_CLASS, &small),        scalarOf(mxUINT32_CLASS, &word),
                         standInCreateDouble(fraction)};
    mxArray *settings = standInCreateStruct(7, fields, values);
    mxArray *settingsName = standInCreateString("Settings");
    const mxArray *inputs[] = {settingsName, settings};
    EXPECT_TRUE(standInCallGateway(mexFunction, 1, outputs, 2, inputs) != 0) << record().errorText;
    standInDestroyMatrix(settings);
    standInDestroyMatrix(settingsName);
    EXPECT_EQ(driverRecord.settingsApplied,
              (std::vector<std::string>{"A=1152921504606846977 B=-9223372036854775808 C=18446744073709551615 "
                                        "D=9223372036854775809 E=-128 F=4294967295 G=0.1"}));
    EXPECT_TRUE(driverRecord.cameraOpenAtSettings);
    EXPECT_FALSE(driverRecord.cameraOpen);
}

}  // namespace
