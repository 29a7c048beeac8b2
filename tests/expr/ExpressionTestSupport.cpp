// Describing expression results as comparable texts for the table tests.
#include "tests/expr/ExpressionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>

#include "dictionary/DateTime.h"
#include "expr/Expression.h"

namespace kvx {

namespace {

// The tests write dates month first, whatever the locale they run in.
class MonthFirstDates : public ::testing::Environment {
  public:
    // Runs once before the first test. It fixes the country date order to kTestDateOrder, so
    // '12/31/95' reads as December 31 whatever the machine's locale is.
    void SetUp() override { overrideCountryDateOrder(kTestDateOrder); }
};

// Registering during static initialization puts the environment in place before any test runs;
// Google Test takes ownership of the object. The stored pointer exists only to make the call
// happen.
const ::testing::Environment* const kMonthFirstDates =
    ::testing::AddGlobalTestEnvironment(new MonthFirstDates);

}  // namespace

std::string describeValue(const Variant& value) {
    char buffer[96];
    switch (value.kind) {
        case VariantKind::Logical:
            return value.logical ? "logical Y" : "logical N";
        case VariantKind::Integer:
            // The cast makes the argument match %lld whatever integer type the Variant member has.
            std::snprintf(buffer, sizeof buffer, "integer %lld",
                          static_cast<long long>(value.integer));
            return buffer;
        case VariantKind::Real:
            // %.18Lg prints up to 18 significant digits and drops trailing zeros, so 2 ^ 3 prints
            // "real 8" and 2^63 prints "real 9.2233720368547758e+18".
            std::snprintf(buffer, sizeof buffer, "real %.18Lg", value.real);
            return buffer;
        case VariantKind::String:
            return std::string("string '") + value.text.c_str() + "'";
        case VariantKind::Date:
            std::snprintf(buffer, sizeof buffer, "date %04d-%02d-%02d", value.date.year,
                          value.date.month, value.date.day);
            return buffer;
        case VariantKind::Time:
            std::snprintf(buffer, sizeof buffer, "time %02d:%02d:%02d.%02d", value.time.hours,
                          value.time.minutes, value.time.seconds, value.time.hundredths);
            return buffer;
    }
    // Reached only for a kind outside the six handled cases.
    return "unknown kind";
}

std::string evaluateToText(const char* formula, const DictionaryDef* dictionary,
                           const void* record) {
    Expression expression(formula, dictionary);
    Variant result;
    // On failure only the message is reported, in the same "error: " form the tables compare
    // against; result is not described.
    if (!expression.evaluate(record, result))
        return std::string("error: ") + expression.errorMessage().c_str();
    return describeValue(result);
}

std::string todayText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills local with the local calendar date. tm_year counts from 1900 and tm_mon
    // from 0, hence the +1900 and +1 below.
    localtime_r(&now, &local);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return buffer;
}

}  // namespace kvx
