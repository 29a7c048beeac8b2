// Formulas over record fields: field values of every type, SUM and VAL over
// real fields, calculated fields (also naming themselves), and the depth
// limit reached through calculated fields.
#include <gtest/gtest.h>

#include "dictionary/FieldValues.h"
#include "expr/Expression.h"
#include "tests/expr/ExpressionTestSupport.h"
#include "tests/expr/SampleFile.h"

namespace kvx {
namespace {

// Same shape as the plain formula table's rows: a formula and the exact text evaluateToText must
// return for it.
struct FieldCase {
    const char* formula;
    const char* expected;
};

class FieldExpression : public ::testing::Test {
  protected:
    // Google Test builds a new fixture for every test. Each test therefore gets its own SampleFile
    // and its own copy of the first sample record, and calculated fields added in one test never
    // reach another.
    FieldExpression() {
        record_ = sample_.sampleRecords()[0];
        EXPECT_TRUE(sample_.allStored());
    }

    std::string evaluate(const char* formula) {
        // Passing the definition and the record bytes lets bare words that name a field read that
        // field's value. Words that name no field, such as "Missing", still read as strings.
        return evaluateToText(formula, &sample_.definition(), record_.data());
    }

    SampleFile sample_;
    std::vector<unsigned char> record_;
};

TEST_F(FieldExpression, FieldValuesAndOperators) {
    // Field names match without regard to letter case, and error messages keep the spelling used
    // in the formula ("wealth"). SUM takes a name pattern with * or a {a,b} list and returns a
    // real sum. For example, "Qty*" gives 3 + 4 = 7, and "{Price,Ratio,Amount}" gives 2.5 + 0.25 +
    // 12.5 = 15.25. A pattern that matches nothing gives 0, and the first matching field that
    // cannot be summed is named in the error.
    const FieldCase cases[] = {
        {"Name", "string 'Smith'"},
        {"name", "string 'Smith'"},
        {"Balance", "integer 1500"},
        {"Qty_One", "integer 3"},
        {"Qty_Two", "integer 4"},
        {"Price", "real 2.5"},
        {"Ratio", "real 0.25"},
        {"Created", "date 1995-03-15"},
        {"At_Time", "time 10:30:00.00"},
        {"Amount", "real 12.5"},
        {"Cash", "real 7.25"},
        {"Active", "logical Y"},
        {"Bf", "real 1.5"},
        {"Code", "string 'AB'"},
        {"Memo", "string 'memo text'"},
        {"Counter", "integer 7"},
        {"Flag", "logical N"},
        {"Huge", "integer 9000000000"},
        {"Wealth", "error: Unsupported data type in field Wealth"},
        {"1 + wealth", "error: Unsupported data type in field wealth"},
        {"Blob", "error: Unsupported data type in field Blob"},
        {"Balance > 1000 & City = \"Boston\"", "logical Y"},
        {"Balance > 1000 & City = \"boston\"", "logical Y"},
        {"Balance > 1000 & City == \"boston\"", "logical N"},
        {"Name ~= \"sm*\"", "logical Y"},
        {"LEFT(Name, 3) = \"SMI\"", "logical Y"},
        {"Created >= '01/01/95'", "logical Y"},
        {"Created - '03/01/95'", "integer 14"},
        {"Created + 30 = '04/14/95'", "logical Y"},
        {"At_Time < '11:00'", "logical Y"},
        {"Price * Qty_One", "real 7.5"},
        {"Balance / Qty_One", "integer 500"},
        {"Active & !Flag", "logical Y"},
        {"Active ? Name : City", "string 'Smith'"},
        {"Balance + Name", "error: Incompatible types"},
        {"Name (1)", "error: Unknown function name 'Name'"},
        {"Missing", "string 'Missing'"},
        {"'Balance'", "string 'Balance'"},
        {"\"Balance\"", "string 'Balance'"},
        {"SUM(\"Qty*\")", "real 7"},
        {"SUM(\"qty_one\")", "real 3"},
        {"SUM(\"{Price,Ratio,Amount}\")", "real 15.25"},
        {"SUM(\"Nothing*\")", "real 0"},
        {"SUM(\"*\")", "error: Unable to evaluate field Name"},
        {"SUM(\"{Balance,Created}\")", "error: Unable to evaluate field Created"},
        {"SUM(\"{Balance,Wealth}\")", "error: Unable to evaluate field Wealth"},
        {"VAL(\"Balance\")", "integer 1500"},
        {"VAL(Formula)", "integer 3000"},
        {"VAL(Formula + \" + 1\")", "integer 3001"},
        {"VAL(Name)", "string 'Smith'"},
        {"VAL(\"Wealth\")", "error: Unsupported data type in field Wealth"},
        {"STR(Created)", "string '03/15/1995'"},
        {"STR(Price)", "string '2.5'"},
        {"LEN(Memo)", "integer 9"},
        {"UCASE(Memo)", "string 'MEMO TEXT'"},
        {"ROUND(Price)", "integer 2"},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(evaluate(c.formula), c.expected) << "formula: " << c.formula;
}

// With a null record, fields read as zero values of their type: an empty string, 0 and the date
// 0000-00-00. SUM of them is 0 as well.
TEST_F(FieldExpression, AbsentRecordReadsZeros) {
    const FieldCase cases[] = {
        {"Name", "string ''"}, {"Balance", "integer 0"},    {"Created", "date 0000-00-00"},
        {"Price", "real 0"},   {"SUM(\"Qty*\")", "real 0"},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(evaluateToText(c.formula, &sample_.definition(), nullptr), c.expected)
            << "formula: " << c.formula;
    }
}

TEST_F(FieldExpression, CalculatedFields) {
    // Total is 2.5 * 3 = 7.5 and Twice is 15, so SUM("T*") is 22.5. Bad fails inside (string plus
    // integer), but reading it as a field reports "Unsupported data type in field Bad", not the
    // inner message.
    sample_.addCalculated("Total", "Price * Qty_One");
    sample_.addCalculated("Twice", "Total * 2");
    sample_.addCalculated("Bad", "Name + 1");
    const FieldCase cases[] = {
        {"Total", "real 7.5"},
        {"Total > 5", "logical Y"},
        {"Twice", "real 15"},
        {"SUM(\"T*\")", "real 22.5"},
        {"Bad", "error: Unsupported data type in field Bad"},
        {"SUM(\"Bad\")", "error: Unable to evaluate field Bad"},
        {"VAL(\"Twice\")", "real 15"},
    };
    for (const FieldCase& c : cases)
        EXPECT_EQ(evaluate(c.formula), c.expected) << "formula: " << c.formula;
    const FieldDef* total = sample_.definition().fields.findByName("Total");
    // fieldToText renders a calculated field's value as display text, and a failing one as "**
    // Error **".
    EXPECT_STREQ(fieldToText(*total, record_.data(), false).c_str(), "7.5");
    const FieldDef* bad = sample_.definition().fields.findByName("Bad");
    EXPECT_STREQ(fieldToText(*bad, record_.data(), false).c_str(), "** Error **");
}

// Calculated-field expressions are kept between records; an edited formula,
// or another definition, must never be served from what was kept.
TEST_F(FieldExpression, EditedFormulaIsEvaluatedAfresh) {
    // addCalculated returns the new field, whose formula can be edited in place through this
    // pointer.
    FieldDef* total = sample_.addCalculated("Total", "Price * Qty_One");
    EXPECT_EQ(evaluate("Total"), "real 7.5");
    EXPECT_EQ(evaluate("Total"), "real 7.5");
    *total->formula = "Balance + 1";
    EXPECT_EQ(evaluate("Total"), "integer 1501");
    EXPECT_STREQ(fieldToText(*total, record_.data(), false).c_str(), "1501");

    // A second definition with its own Total over a record holding Balance 5 gives 6. Going back
    // to the first definition must then still give 1501, so kept expressions never cross between
    // definitions.
    SampleFile other;
    other.addCalculated("Total", "Balance + 1");
    std::vector<unsigned char> otherRecord = other.makeRecord({{"Balance", "5"}});
    EXPECT_EQ(evaluateToText("Total", &other.definition(), otherRecord.data()), "integer 6");
    EXPECT_EQ(evaluate("Total"), "integer 1501");
}

// A calculated field naming itself nests until the depth limit refuses; the
// grid shows the error text and a filter reports the field.
TEST_F(FieldExpression, SelfNamingCalculatedField) {
    // Loop names itself, and Ping and Pong name each other. Each nests evaluations until the depth
    // limit refuses.
    const FieldDef* loop = sample_.addCalculated("Loop", "Loop + 1");
    sample_.addCalculated("Ping", "Pong");
    sample_.addCalculated("Pong", "Ping");
    EXPECT_STREQ(fieldToText(*loop, record_.data(), false).c_str(), "** Error **");
    EXPECT_EQ(evaluate("Loop > 0"), "error: Unsupported data type in field Loop");
    // The error names the field as the formula spelled it ("ping"), not as it was defined.
    EXPECT_EQ(evaluate("ping"), "error: Unsupported data type in field ping");
    EXPECT_EQ(Expression::evaluationDepth(), 0);
    // The filter keeps working on later records.
    EXPECT_EQ(evaluate("Balance > 1000"), "logical Y");
}

// Nine calculated fields deep under a filter make ten evaluations at once,
// which is allowed; the tenth field makes an eleventh, which is not.
TEST_F(FieldExpression, DepthLimitThroughCalculatedFields) {
    // C10 is 1 and each Ci is C(i+1) + 1, so Ci = 11 - i; C2 is 9 and C3 is 8. Evaluating C2
    // counts the outer evaluation plus C2 to C10, ten in all. C1 makes eleven. VAL adds a level of
    // its own, so VAL("C3") makes ten and VAL("C2") makes eleven.
    sample_.addCalculated("C10", "1");
    for (int i = 9; i >= 1; --i) {
        std::string name = "C" + std::to_string(i);
        std::string formula = "C" + std::to_string(i + 1) + " + 1";
        sample_.addCalculated(name.c_str(), formula.c_str());
    }
    EXPECT_EQ(evaluate("C2"), "integer 9");
    EXPECT_EQ(evaluate("C1"), "error: Unsupported data type in field C1");
    EXPECT_EQ(evaluate("VAL(\"C3\")"), "integer 8");
    EXPECT_EQ(evaluate("VAL(\"C2\")"), "error: Unsupported data type in field C2");
}

// Field names are looked up again after the definition's names changed, also
// when the steps of the formula are replayed: a field added, removed or
// replaced by another of the same name later is seen.
TEST_F(FieldExpression, ReplayedFormulaSeesFieldChanges) {
    // Both modes must look field names up again. Compiled mode replays recorded steps, and it must
    // not keep a field lookup from an earlier evaluation.
    for (Expression::Mode mode : {Expression::Mode::Plain, Expression::Mode::Compiled}) {
        SampleFile sample;
        Expression expression("Later + 1", &sample.definition());
        expression.setMode(mode);
        Variant result;
        // Later is not yet a field, so it reads as the string 'Later', and adding 1 to a string
        // gives "Incompatible types".
        EXPECT_FALSE(expression.evaluate(record_.data(), result));
        EXPECT_STREQ(expression.errorMessage().c_str(), "Incompatible types");
        sample.addCalculated("Later", "41");
        // The same Expression, unchanged, now sees the new calculated field: 41 + 1 = 42.
        ASSERT_TRUE(expression.evaluate(record_.data(), result));
        EXPECT_EQ(describeValue(result), "integer 42");
        ASSERT_TRUE(expression.evaluate(record_.data(), result));
        EXPECT_EQ(describeValue(result), "integer 42");
        EXPECT_TRUE(sample.definition().fields.removeByName("Later"));
        sample.addCalculated("Later", "99");
        // A field removed and replaced by another of the same name is read anew: 99 + 1 = 100.
        ASSERT_TRUE(expression.evaluate(record_.data(), result));
        EXPECT_EQ(describeValue(result), "integer 100");
        EXPECT_TRUE(sample.definition().fields.removeByName("Later"));
        // Once removed, Later is a string again and the addition fails as before.
        EXPECT_FALSE(expression.evaluate(record_.data(), result));
        EXPECT_STREQ(expression.errorMessage().c_str(), "Incompatible types");
        sample.addCalculated("Later", "1");
        sample.definition().fields.clear();
        // Clearing every field of the definition is noticed just as removing one field is.
        EXPECT_FALSE(expression.evaluate(record_.data(), result));
        EXPECT_STREQ(expression.errorMessage().c_str(), "Incompatible types");
    }
}

}  // namespace
}  // namespace kvx
