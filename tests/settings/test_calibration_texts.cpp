// The words of the calibration codes: which procedures trim their code and
// what each gives outside its list.
#include "core/SharedApp.h"
#include "settings/CalibrationTexts.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {
namespace TAVO_TEST_FILE {

SHARED_STATE(SharedApp);

// Each case pairs a text function with a code and the text expected. TextNormalInverted and
// TextAnalogOnOff trim the code, so " 1 " gives INVERTED. TextLambdaType and TextRelay do not
// trim, so " 2" and " 1 " fall to dashes. Codes outside a list give eight dashes for the first two
// functions and four for the lambda and relay ones.
TEST(CalibrationTexts, CodesAndFallbacks)
{
    TestEnv env;
    struct Case {
        QString (*text)(const QString&);
        const char* code;
        const char* shown;
    } cases[] = {
        {TextNormalInverted, "0", "NORMAL"},   {TextNormalInverted, " 1 ", "INVERTED"},
        {TextNormalInverted, "2", "--------"}, {TextNormalInverted, "", "--------"},
        {TextAnalogOnOff, "0", "ANALOG."},     {TextAnalogOnOff, "1 ", "ON-OFF"},
        {TextAnalogOnOff, "255", "--------"},  {TextLambdaType, "0", "NORMAL"},
        {TextLambdaType, "1", "WITH ABS."},    {TextLambdaType, "2", "RESIST."},
        {TextLambdaType, " 2", "----"},        {TextLambdaType, "4", "----"},
        {TextLambdaRange, "1", "0-1V"},        {TextLambdaRange, "2", "0.7-1.6V"},
        {TextLambdaRange, "4", "0-5V"},        {TextLambdaRange, "0", "----"},
        {TextLambdaRange, "3", "----"},        {TextRelay, "0", "NP"},
        {TextRelay, "1", "NC12"},              {TextRelay, " 1 ", "----"},
        {TextRelay, "2", "----"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text(c.code), QString(c.shown)) << "'" << c.code << "'";
}

TEST(CalibrationTexts, InTheChosenLanguage)
{
    TestEnv env;
    // Language 1 changes the normal/inverted word but leaves it non-empty, while the 0-5V range
    // reads the same as in English.
    S.LanguageIndex = 1;
    EXPECT_NE(TextNormalInverted("1"), "INVERTED");
    EXPECT_FALSE(TextNormalInverted("1").isEmpty());
    EXPECT_EQ(TextLambdaRange("4"), "0-5V");
}

} // namespace TAVO_TEST_FILE
} // namespace
