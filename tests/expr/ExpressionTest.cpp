// The expression language without fields: literals, every operator level,
// the functions and every message, as one table of {formula, expected}.
#include <gtest/gtest.h>

#include <string>

#include "expr/Expression.h"
#include "tests/expr/ExpressionTestSupport.h"

namespace kvx {
namespace {

// One row of the table: a formula handed unchanged to a new Expression, and the exact text
// evaluateToText must return for it, which is either describeValue's text for the result or
// "error: " followed by the expression's message.
struct FormulaCase {
    // Any text is accepted, including the empty formula, which the table expects to give an empty
    // string rather than an error.
    const char* formula;
    const char* expected;  // describeResult(): "integer 7", "error: ..."
};

// The rows pin the reading rules. Unquoted numbers of up to nine digits are integers; "1234567890"
// is already real. Single-quoted text that reads wholly as a number, date or time takes that type,
// while double-quoted text stays a string. Dates are read month first ('12/31/95' gives
// 1995-12-31) because of the test environment. "=" ignores letter case and "==" does not. Date
// minus date gives whole days. When several faults occur, the first one met while reading left to
// right is the one reported.
const FormulaCase kFormulaCases[] = {
    // precedence and arithmetic
    {"1 + 2 * 3", "integer 7"},
    {"(1 + 2) * 3", "integer 9"},
    {"7 / 2", "real 3.5"},
    {"6 / 2", "integer 3"},
    {"-6 / 4", "real -1.5"},
    {"2 ^ 3", "real 8"},
    {"-2 ^ 2", "real 4"},
    {"2^3^2", "real 64"},
    {"2 ^ -1", "real 0.5"},
    {"2.5 ^ 2", "real 6.25"},
    {"10 - 4 - 3", "integer 3"},
    {"7 % -2", "integer 1"},
    {"-7 % 2", "integer -1"},
    {"7 % 0", "error: Division by zero"},
    {"1 / 0", "error: Division by zero"},
    {"1.5 / 0", "error: Division by zero"},
    {"1 / 0.0", "error: Division by zero"},
    {"1.5 % 2", "error: modulus operator cannot apply to real value"},
    {"1 + 0.5", "real 1.5"},
    {"2 * 0.25", "real 0.5"},
    {"9223372036854775807 + 1", "real 9.2233720368547758e+18"},
    {"999999999 * 999999999 * 999999999", "integer 8515845249265065471"},
    {"'-9223372036854775807' - 1", "real -9.2233720368547758e+18"},
    {"-(2)", "integer -2"},
    {"-2.5", "real -2.5"},
    {"--5", "error: Invalid type for unary minus operator"},
    {"-'a'", "error: Invalid type for unary minus operator"},
    {"!0", "logical Y"},
    {"!7", "logical N"},
    {"!(1 = 2)", "logical Y"},
    {"!'a'", "error: Invalid type for NOT operator"},
    {"!1.5", "error: Invalid type for NOT operator"},
    // literals
    {"", "string ''"},
    {"123456789", "integer 123456789"},
    {"1234567890", "real 1234567890"},
    {"1e3", "real 1000"},
    {"1.5", "real 1.5"},
    {"'1.5'", "real 1.5"},
    {"'-5'", "integer -5"},
    {"'+5'", "integer 5"},
    {"'12/31/95'", "date 1995-12-31"},
    {"'1995-12-25'", "date 1995-12-25"},
    {"\"12/31/95\"", "string '12/31/95'"},
    {"'10:30'", "time 10:30:00.00"},
    {"'3:05p'", "time 15:05:00.00"},
    {"'it''s'", "string 'it's'"},
    {"''''", "string '''"},
    {"''", "string ''"},
    {"\"a'b\"", "string 'a'b'"},
    {"\"say \"\"hi\"\"\"", "string 'say \"hi\"'"},
    {"'abc", "error: Mismatched quotes"},
    {"\"abc", "error: Mismatched quotes"},
    {"'a' + 'b", "error: Mismatched quotes"},
    {"abc", "string 'abc'"},
    {"' 12'", "string ' 12'"},
    {"'1e5e'", "string '1e5e'"},
    {"'e5'", "string 'e5'"},
    {"'1x'", "string '1x'"},
    {"'1 2'", "string '1 2'"},
    {"1.2.3", "date 2003-01-02"},
    {"'a'\t= 'a'", "logical N"},  // only blanks are skipped: the tab is part of the token
    {"1\t+ 2", "integer 3"},
    {"ABC = 'abc'", "logical Y"},
    {"ABC == 'abc'", "logical N"},
    {"'abc'def", "string 'abcdef'"},
    // comparisons
    {"'12/31/95' - '12/25/95'", "integer 6"},
    {"'12/31/95' - 1 = '12/30/95'", "logical Y"},
    {"'03/01/80' + 1", "integer 1"},
    {"'12/31/95' + '12/25/95'", "error: Invalid type for addition"},
    {"'12/31/95' * 2", "integer 11566"},
    {"'12/31/95' * '12/31/95'", "error: Invalid type for * operator"},
    {"'12/31/95' + 1.5", "error: Incompatible types"},
    {"'10:30' > '09:15'", "logical Y"},
    {"'10:30' < '09:15'", "logical N"},
    {"'10:30' + '09:15'", "error: Invalid type for addition"},
    {"'10:30' - '09:15'", "error: Invalid type for subtraction"},
    {"'10:30' + 1", "error: Incompatible types"},
    {"'a' = 'A'", "logical Y"},
    {"'a' == 'A'", "logical N"},
    {"'a' == 'a'", "logical Y"},
    {"'a' != 'A'", "logical N"},
    {"'b' > 'A'", "logical Y"},
    {"'b' >= 'B'", "logical Y"},
    {"'a' <= 'B'", "logical Y"},
    {"2 > 1.5", "logical Y"},
    {"1 >= 1", "logical Y"},
    {"1 <= 0", "logical N"},
    {"1 != 1.0", "logical N"},
    {"1 == 1", "logical Y"},
    {"(1=1) = (2=2)", "logical Y"},
    {"(1=1) > (1=2)", "error: Logical values cannot be compared as scalars"},
    {"(1=1) <= (1=2)", "error: Logical values cannot be compared as scalars"},
    {"'a' = 1", "error: Incompatible types"},
    {"'Smith' ~= 'sm*'", "logical Y"},
    {"'Jones' ~= 'sm*'", "logical N"},
    {"1 ~= 1", "error: Containing operator can only apply to string values"},
    {"'a' ~= 1", "error: Incompatible types"},
    {"1 = 1 = 1", "error: Unexpected text at end of expression"},
    {"1 < 2 < 3", "error: Unexpected text at end of expression"},
    {"1 ! 2", "error: Unexpected text at end of expression"},
    {"1 ~ 2", "error: Unexpected text at end of expression"},
    {"1 2", "error: Unexpected text at end of expression"},
    {"\"abc\" def", "error: Unexpected text at end of expression"},
    // logical operators
    {"1 = 1 & 2 = 2", "logical Y"},
    {"1 = 2 | 2 = 2", "logical Y"},
    {"1 = 2 | 2 = 3 & 1 = 1", "logical N"},
    {"1 | 2", "error: OR operator can only apply to logical values"},
    {"1 = 1 & 2", "error: AND operator can only apply to logical values"},
    {"1 = 1 | 1 / 0", "error: Division by zero"},
    // conditional
    {"1 = 1 ? 2 : 3", "integer 2"},
    {"1 = 2 ? 2 : 3", "integer 3"},
    {"1 = 1 ? 2 : 3.5", "real 2"},
    {"1 = 2 ? 'x' : 3", "error: Incompatible types"},
    {"1 ? 2 : 3", "error: Logical value expected for ? operator"},
    {"1 = 1 ? 2", "error: : expected"},
    {"1 = 1 ? 1 = 1 ? 2 : 3 : 4", "error: : expected"},
    {"1 = 1 ? (1 = 1 ? 2 : 3) : 4", "integer 2"},
    {"1 = 2 ? 1 : 2 = 2 ? 3 : 4", "integer 3"},
    {"1 = 1 ? 1 / 0 : 2", "error: Division by zero"},
    {"1 = 1 ? 2 : 1 / 0", "error: Division by zero"},
    {"(1", "error: ) expected"},
    {"((1 + 2)", "error: ) expected"},
    {"1 +", "error: Incompatible types"},
    {"'a' +", "string 'a'"},
    {"'a' - 'b'", "error: Invalid type for subtraction"},
    {"'a' * 2", "error: Incompatible types"},
    {"'a' * 'b'", "error: Invalid type for * operator"},
    {"'a' / 'b'", "error: Invalid type for / operator"},
    {"'a' % 'b'", "error: Invalid type for % operator"},
    {"(1=1) + (1=1)", "error: Invalid type for addition"},
    {"(1=1) - (1=1)", "error: Invalid type for subtraction"},
    {"2 ^ 1.5", "error: Power must be an integer"},
    {"'a' ^ 1.5", "error: Power must be an integer"},
    {"'a' ^ 2", "error: Invalid type for ^ operator"},
    // the first error met while reading wins
    {"1 / 0 + (2", "error: Division by zero"},
    {"(2 + 'a') + 1 / 0", "error: Incompatible types"},
    {"FOO(1 / 0)", "error: Unknown function name 'FOO'"},
    {"LEFT('a', 1 / 0)", "error: Division by zero"},
    {"LEFT(1 / 0", "error: Division by zero"},
    {"LEFT('a'", "error: Function missing closing bracket"},
    {"LEFT('a', 1 2)", "error: Function missing closing bracket"},
    // functions
    {"left('abc', 2)", "string 'ab'"},
    {"Left ('abc', 2)", "string 'ab'"},
    {"LEFT('abc')", "error: LEFT expects 2 parameters"},
    {"left('abc')", "error: LEFT expects 2 parameters"},
    {"LEFT(5, 2)", "error: LEFT expects a string and an integer"},
    {"LEFT('abc', 2.0)", "error: LEFT expects a string and an integer"},
    {"LEFT('abc', -1)", "string ''"},
    {"LEFT(, 2)", "string ''"},
    {"LEFT('abc',)", "error: LEFT expects a string and an integer"},
    {"LEFT('abc', 9)", "string 'abc'"},
    {"RIGHT('abc', 5)", "string 'abc'"},
    {"RIGHT('abc', -1)", "string 'abc'"},
    {"RIGHT('abc', 2)", "string 'bc'"},
    {"RIGHT('abc', 0)", "string ''"},
    {"MID('abc', 1)", "string 'bc'"},
    {"MID('abc', 5)", "string ''"},
    {"MID('abc', 3)", "string ''"},
    {"MID('abc', -1)", "string ''"},
    {"MID('abc')", "error: MID expects a string and an integer"},
    {"MID()", "error: MID expects a string and an integer"},
    {"MID('abc', 1, 2, 3)", "error: MID expects a string and an integer"},
    {"MID('abc', 1, 'x')", "error: MID expects a string and an integer"},
    {"MID('ABCDEF', 2)", "string 'CDEF'"},
    {"MID('ABCDEF', 2, 3)", "string 'CDE'"},
    {"MID('ABCDEF', 0, 1)", "string 'A'"},
    {"MID('ABCDEF', 2, 0)", "string 'CDEF'"},
    {"MID('ABCDEF', 2, -1)", "string 'CDEF'"},
    {"MID('ABCDEF', 2, 9)", "string 'CDEF'"},
    {"MID('ABCDEF', 65536 * 65536 + 2, 1)", "string 'C'"},
    {"UCASE('abc1{z')", "string 'ABC1{Z'"},
    {"UCASE(1)", "error: UCASE expects a string"},
    {"TODAY( )", "error: TODAY expects 0 parameters"},
    {"TODAY(1)", "error: TODAY expects 0 parameters"},
    {"TODAY() = TODAY()", "logical Y"},
    {"ROUND(2.5)", "integer 2"},
    {"ROUND(3.5)", "integer 4"},
    {"ROUND(-2.5)", "integer -2"},
    {"ROUND(-3.5)", "integer -4"},
    {"ROUND(2.6)", "integer 3"},
    {"ROUND(7)", "integer 7"},
    {"ROUND(1e10)", "integer -2147483648"},
    {"ROUND(SQRT(-1))", "integer -2147483648"},
    {"ROUND(\"7\")", "error: ROUND expects a number"},
    {"ROUND('7')", "integer 7"},  // a single-quoted 7 is the number 7,
    {"ABS(-3)", "integer 3"},
    {"ABS(-2.5)", "real 2.5"},
    {"ABS('x')", "error: ABS expects a number"},
    {"LEN('abc')", "integer 3"},
    {"LEN('')", "integer 0"},
    {"LEN(3)", "error: LEN expects a string"},
    {"POS('abc', 'x')", "integer -1"},
    {"POS('abc', 'B')", "integer -1"},
    {"POS('ABCABC', 'CA')", "integer 2"},
    {"POS('abc', '')", "integer 0"},
    {"POS('abc', 1)", "error: POS expects two strings"},
    {"POS('abc')", "error: POS expects 2 parameters"},
    {"CHOP('abcde', 2)", "string 'abc'"},
    {"CHOP('ab', 5)", "string ''"},
    {"CHOP('ab', -1)", "string 'ab'"},
    {"CHOP('ab', 'x')", "error: CHOP expects a string and an integer"},
    {"SQRT(16)", "real 4"},
    {"SQRT(2.25)", "real 1.5"},
    {"SQRT('a')", "error: SQRT expects a number"},
    {"SQRT(1, 2)", "error: SQRT expects 1 parameter"},
    {"SQRT()", "error: SQRT expects 1 parameter"},
    {"FOO(1)", "error: Unknown function name 'FOO'"},
    {"foo()", "error: Unknown function name 'foo'"},
    {"LTRIM('  a ')", "string 'a '"},
    {"RTRIM('  a \t')", "string '  a'"},
    {"LTRIM(1)", "error: LTRIM expects a string"},
    {"RTRIM(1)", "error: RTRIM expects a string"},
    {"STR(12)", "string '12'"},
    {"STR(1 = 1)", "string 'Y'"},
    {"STR('x')", "string 'x'"},
    {"LEN(STR(1/4))", "integer 4"},
    {"VAL(\"12\")", "integer 12"},
    {"VAL(\"1.5\")", "real 1.5"},
    {"VAL('2*3')", "error: VAL expects a string"},  // '2*3' reads as the number 2
    {"VAL(\"2*3\")", "integer 6"},
    {"VAL(\"(1\")", "error: ) expected"},
    {"VAL(1)", "error: VAL expects a string"},
    {"VAL('12')", "error: VAL expects a string"},
    {"VAL(\"VAL(\"\"7\"\")\")", "integer 7"},
    {"SUM(1)", "error: SUM expects a string"},
    {"SUM('*')", "real 0"},
    {"LEFT('abcdef', 2) + RIGHT('abcdef', 2)", "string 'abef'"},
};

// EXPECT_EQ does not stop the loop, so a single run reports every mismatching row, each tagged
// with its formula.
TEST(Expression, Table) {
    for (const FormulaCase& c : kFormulaCases) {
        // With no dictionary and no record, a bare word cannot name a field and is read as a
        // string: "abc" gives string 'abc' and "ABC = 'abc'" is true.
        EXPECT_EQ(evaluateToText(c.formula, nullptr, nullptr), c.expected)
            << "formula: " << c.formula;
    }
}

// A failed evaluation must not leave state behind that changes a later one, whether that state is
// the nesting count or a second Expression's result.
TEST(Expression, EvaluatesAgainAfterAnError) {
    // Without a dictionary, X is the string 'X', so the division fails on integer against string
    // with "Incompatible types". It does not fail with the division-by-zero or operator-type
    // message.
    Expression expression("1 / X", nullptr);
    Variant result;
    EXPECT_FALSE(expression.evaluate(nullptr, result));
    EXPECT_TRUE(expression.hasError());
    EXPECT_STREQ(expression.errorMessage().c_str(), "Incompatible types");
    // evaluationDepth counts evaluations still in progress. It must fall back to 0 on the error
    // path too, or later depth checks would start from a leftover count and refuse earlier.
    EXPECT_EQ(Expression::evaluationDepth(), 0);
    Expression good("1 + 1", nullptr);
    EXPECT_TRUE(good.evaluate(nullptr, result));
    // A second evaluate on the same object must give the same result again, which shows that
    // evaluating does not use up or alter the parsed formula.
    EXPECT_TRUE(good.evaluate(nullptr, result));
    // The result is read straight from the integer member, because the table shows that integer
    // plus integer stays of integer kind.
    EXPECT_EQ(result.integer, 2);
    EXPECT_FALSE(good.hasError());
}

TEST(Expression, TodayIsTheLocalDate) {
    // todayText writes the local date in the form describeValue uses, so only the "date " prefix
    // is added here.
    EXPECT_EQ(evaluateToText("TODAY()", nullptr, nullptr), "date " + todayText());
}

// Every place of the operand stack taken, then one more: an error, never a
// write past the stack (the sanitizer build watches this).
TEST(Expression, MoreThanTwentyPendingValuesFail) {
    // For depth d the formula is d copies of "1+(", then "1", then d closing brackets. Its value
    // is d + 1; for d = 2 the formula is "1+(1+(1))" and the value is 3.
    for (int depth = 15; depth <= 40; ++depth) {
        std::string formula;
        // Each open "1+(" leaves its left operand pending on the operand stack while the bracket
        // is read, so pending values grow by one per level.
        for (int i = 0; i < depth; ++i) formula += "1+(";
        formula += "1";
        for (int i = 0; i < depth; ++i) formula += ")";
        // The expected text switches at kStackSize itself. Depths below the constant must still
        // evaluate, and every depth from it upward must give the overflow message instead of
        // writing past the stack.
        std::string expected = depth < Expression::kStackSize
                                   ? "integer " + std::to_string(depth + 1)
                                   : std::string("error: ") + Expression::kTooManyValuesMessage;
        EXPECT_EQ(evaluateToText(formula.c_str(), nullptr, nullptr), expected)
            << "formula: " << formula;
    }
    // The formula passes 'a' and 31 ones, 32 arguments in all. Function arguments take stack
    // places too. The overflow message, not "LEFT expects 2 parameters", is expected, so the limit
    // is met while the arguments are being read.
    std::string args = "LEFT('a', 1";
    for (int i = 0; i < 30; ++i) args += ", 1";
    args += ")";
    EXPECT_EQ(evaluateToText(args.c_str(), nullptr, nullptr),
              std::string("error: ") + Expression::kTooManyValuesMessage);
    // Twenty pending "1+(" plus the value of TODAY() are expected to overflow. A zero-argument
    // call's result is checked against the limit like any other value.
    std::string today;
    for (int i = 0; i < 20; ++i) today += "1+(";
    today += "TODAY()";
    for (int i = 0; i < 20; ++i) today += ")";
    EXPECT_EQ(evaluateToText(today.c_str(), nullptr, nullptr),
              std::string("error: ") + Expression::kTooManyValuesMessage);
}

// VAL nests one evaluation per level; the eleventh in progress is refused and
// its message is passed outward by every VAL.
TEST(Expression, NestedValStopsAtTheDepthLimit) {
    // Each level wraps the formula so far as VAL("..."). Two levels give VAL("VAL(""1"")"), and
    // every level evaluates its quoted text as a separate, nested evaluation.
    auto nested = [](int levels) {
        std::string formula = "1";
        for (int i = 0; i < levels; ++i) {
            std::string quoted;
            // Inner double quotes are doubled, because the table shows that "" inside a
            // double-quoted string reads as one quote character.
            for (char c : formula) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            formula = "VAL(\"" + quoted + "\")";
        }
        return formula;
    };
    // Nine VALs plus the outer evaluation make ten evaluations at once, which is still allowed.
    // Ten VALs make an eleventh, and that one is refused.
    EXPECT_EQ(evaluateToText(nested(9).c_str(), nullptr, nullptr), "integer 1");
    EXPECT_EQ(evaluateToText(nested(10).c_str(), nullptr, nullptr),
              "error: Recusion too deep, possible evaluation loop");
    // After the refused nest has passed its message out through every VAL, no evaluation may
    // remain counted.
    EXPECT_EQ(Expression::evaluationDepth(), 0);
}

}  // namespace
}  // namespace kvx
