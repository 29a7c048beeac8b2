// The replayed steps of a formula against the plain reading of its text: a
// large generated set of formulas, valid and broken, evaluated both ways over
// records holding every field type, must give the same success, kind, value
// (bit for bit) and message.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "dictionary/DateTime.h"
#include "expr/Expression.h"
#include "tests/expr/ExpressionTestSupport.h"
#include "tests/expr/SampleFile.h"

namespace kvx {
namespace {

// Atoms mix field names in assorted letter cases, numeric literals, quoted texts in single and
// double quotes, and names that are not among the fields listed, so both valid and failing lookups
// occur.
const char* const kAtoms[] = {
    "Name",        "city",        "BALANCE",    "Qty_One",
    "Qty_Two",     "Price",       "Ratio",      "Created",
    "At_Time",     "Amount",      "Cash",       "Active",
    "Bf",          "Code",        "Memo",       "Counter",
    "Flag",        "Wealth",      "Huge",       "Ext",
    "Formula",     "Blob",        "Total",      "Loop",
    "Indirect",    "0",           "1",          "7",
    "2",           "2.5",         "1e3",        "123456789",
    "1234567890",  "-1",          "'12/31/95'", "'10:30'",
    "'abc'",       "'it''s'",     "'1.5'",      "'-5'",
    "'1.2.3'",     "'3:05p'",     "\"Boston\"", "\"sm*\"",
    "\"Balance\"", "\"\"",        "\"a\"\"b\"", "abc",
    "Missing",     "''",          "\"Qty*\"",   "\"{Price,Ratio}\"",
    "\"2*3\"",     "\"Formula\"",
};
const char* const kBinary[] = {"|",  "&",  "=", "==", "!=", ">", ">=", "<",
                               "<=", "~=", "+", "-",  "*",  "/", "%",  "^"};
const char* const kFunctions[] = {"SQRT",  "VAL",   "STR",   "LEFT",  "RIGHT", "MID",
                                  "ucase", "TODAY", "ROUND", "Abs",   "LEN",   "POS",
                                  "CHOP",  "SUM",   "LTRIM", "RTRIM", "FOO"};
// Characters inserted by mutate, chosen to produce malformed operators, quotes and literals.
const char kNoise[] = "()'\",?:|&=!<>~+-*/%^ aZ9.";

class FormulaGenerator {
  public:
    explicit FormulaGenerator(unsigned seed) : random_(seed) {}

    // About 35 in 100 formulas get one random edit, which yields many of the broken inputs.
    std::string formula() {
        std::string text = expression(0);
        if (pick(100) < 35) mutate(text);
        return text;
    }

  private:
    // Gives a value in [0, n); n must be positive.
    int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    // Gives no space with probability 1/3, two spaces with 2/15 and one space with 8/15.
    std::string blank() { return pick(3) == 0 ? "" : (pick(5) == 0 ? "  " : " "); }

    template <size_t N>
    const char* any(const char* const (&table)[N]) {
        return table[pick(static_cast<int>(N))];
    }

    std::string expression(int depth) {
        // Past depth 4 only atoms are chosen, which bounds the recursion. Otherwise 3 in 10
        // choices are atoms, 3 in 10 binary operations, and one each go to a unary operator,
        // parentheses, a call and a conditional.
        int choice = depth > 4 ? 0 : pick(10);
        switch (choice) {
            case 0:
            case 1:
            case 2:
                return any(kAtoms);
            case 3:
            case 4:
            case 5:
                return expression(depth + 1) + blank() + any(kBinary) + blank() +
                       expression(depth + 1);
            case 6:
                return std::string(pick(2) ? "!" : "-") + expression(depth + 1);
            case 7:
                return "(" + expression(depth + 1) + ")";
            case 8: {
                std::string call = std::string(any(kFunctions)) + blank() + "(";
                // A call gets 0 to 3 arguments regardless of the function's expected count, so
                // wrong-arity calls are produced too.
                int arguments = pick(4);
                for (int i = 0; i < arguments; ++i)
                    call += (i ? "," + blank() : "") + expression(depth + 1);
                return call + ")";
            }
            default:
                return expression(depth + 1) + blank() + "?" + blank() + expression(depth + 1) +
                       blank() + ":" + blank() + expression(depth + 1);
        }
    }

    void mutate(std::string& text) {
        // Because `position` is below the length, an insert never appends at the end and a
        // truncation always drops at least the last character.
        int position = text.empty() ? 0 : pick(static_cast<int>(text.size()));
        switch (pick(3)) {
            case 0:
                if (!text.empty()) text.erase(static_cast<size_t>(position), 1);
                break;
            case 1:
                // The size minus one excludes the terminating NUL, so it is never inserted.
                text.insert(static_cast<size_t>(position), 1, kNoise[pick(sizeof kNoise - 1)]);
                break;
            default:
                text.resize(static_cast<size_t>(position));
                break;
        }
    }

    std::mt19937 random_;
};

// describeValue, but reals bit for bit.
std::string exactResult(Expression& expression, const void* record) {
    Variant result;
    if (!expression.evaluate(record, result))
        return std::string("error: ") + expression.errorMessage().c_str();
    if (result.kind != VariantKind::Real) return describeValue(result);
    char buffer[64];
    // %La prints the long double in hexadecimal with every bit, so results that would print alike
    // in decimal but differ in the last bit still count as a mismatch.
    std::snprintf(buffer, sizeof buffer, "real %La", result.real);
    return buffer;
}

TEST(CompiledFormula, ReplayMatchesThePlainReading) {
    SampleFile sample;
    sample.addCalculated("Total", "Price * Qty_One");
    sample.addCalculated("Loop", "Loop + 1");
    sample.addCalculated("Indirect", "VAL(Formula)");
    std::vector<std::vector<unsigned char>> records = sample.sampleRecords();
    ASSERT_TRUE(sample.allStored());
    std::vector<const void*> recordPointers;
    for (const auto& record : records) recordPointers.push_back(record.data());
    // The trailing null pointer makes each formula also run without any record.
    recordPointers.push_back(nullptr);

    // A fixed seed makes the 12000 formulas the same on every run, so any mismatch can be
    // reproduced.
    FormulaGenerator generator(20261212);
    int successes = 0, failures = 0, mismatches = 0;
    for (int i = 0; i < 12000; ++i) {
        std::string formula = generator.formula();
        Expression plain(formula.c_str(), &sample.definition());
        plain.setMode(Expression::Mode::Plain);
        Expression compiled(formula.c_str(), &sample.definition());
        compiled.setMode(Expression::Mode::Compiled);
        for (const void* record : recordPointers) {
            std::string expected = exactResult(plain, record);
            std::string actual = exactResult(compiled, record);
            if (expected.rfind("error: ", 0) == 0) {
                ++failures;
            } else {
                ++successes;
            }
            // Every mismatch is counted, but only the first 20 are reported, to keep output
            // readable.
            if (actual != expected && ++mismatches <= 20) {
                ADD_FAILURE() << "formula: " << formula << "\n  plain:    " << expected
                              << "\n  compiled: " << actual;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The set must exercise both outcomes in earnest.
    EXPECT_GT(successes, 10000);
    EXPECT_GT(failures, 10000);
    std::printf("differential: %d evaluations succeeded, %d failed, %d mismatches\n", successes,
                failures, mismatches);
}

// Formulas at the limits: pending values beyond the stack, nesting beyond the
// reader's limit, many arguments, deep calculated fields.
TEST(CompiledFormula, ReplayMatchesAtTheLimits) {
    SampleFile sample;
    sample.addCalculated("Loop", "Loop + 1");
    std::vector<std::string> formulas;
    // For depth 18, "pending" is "1+(" repeated 18 times, then Balance and 18 closing parentheses.
    // "deep" has 180 parentheses on each side of 1, and the MID call gets 18 extra arguments.
    for (int depth : {18, 19, 20, 21, 30}) {
        std::string pending, deep, args = "MID(Name";
        for (int i = 0; i < depth; ++i) pending += "1+(";
        pending += "Balance";
        for (int i = 0; i < depth; ++i) pending += ")";
        for (int i = 0; i < depth * 10; ++i) deep += "(";
        deep += "1";
        for (int i = 0; i < depth * 10; ++i) deep += ")";
        for (int i = 0; i < depth; ++i) args += ", 1";
        formulas.push_back(pending);
        formulas.push_back(deep);
        formulas.push_back(args + ")");
        formulas.push_back(pending + " + Loop");
        // These open parentheses are never closed, so both modes must report the same failure for
        // the same text.
        formulas.push_back(std::string(static_cast<size_t>(depth), '(') + "1 / 0");
    }
    std::vector<unsigned char> record = sample.sampleRecords()[0];
    for (const std::string& formula : formulas) {
        Expression plain(formula.c_str(), &sample.definition());
        plain.setMode(Expression::Mode::Plain);
        Expression compiled(formula.c_str(), &sample.definition());
        compiled.setMode(Expression::Mode::Compiled);
        EXPECT_EQ(exactResult(compiled, record.data()), exactResult(plain, record.data()))
            << "formula: " << formula;
    }
}

// Date literals follow the date order in force when they are read, also in a
// formula whose steps were kept from an earlier evaluation.
TEST(CompiledFormula, DateLiteralsFollowTheCurrentDateOrder) {
    for (Expression::Mode mode : {Expression::Mode::Plain, Expression::Mode::Compiled}) {
        overrideCountryDateOrder(kTestDateOrder);
        Expression expression("'01/02/95'", nullptr);
        expression.setMode(mode);
        Variant result;
        ASSERT_TRUE(expression.evaluate(nullptr, result));
        EXPECT_EQ(describeValue(result), "date 1995-01-02");
        // The same Expression object is evaluated again after the order changes, so a compiled
        // form kept from the first evaluation must not freeze the old reading.
        overrideCountryDateOrder("dmy/");
        ASSERT_TRUE(expression.evaluate(nullptr, result));
        EXPECT_EQ(describeValue(result), "date 1995-02-01");
        // The default date order is restored before the next mode and before later tests run.
        overrideCountryDateOrder(kTestDateOrder);
    }
}

}  // namespace
}  // namespace kvx
