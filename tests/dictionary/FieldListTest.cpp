// FieldDef construction from field.ddf records, default widths, the field
// list with its name index, heading lines and type descriptions.
#include <gtest/gtest.h>

#include <new>

#include "dictionary/DictionaryWriter.h"
#include "dictionary/FieldList.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FileRecord.h"

namespace kvx {
namespace {

// Builds a FieldDef the way the tests need it, by encoding a 32-byte field record with flags 0 and
// parsing it back. The caller owns the returned pointer: tests either wrap it in a unique_ptr or
// hand it to FieldList::add and never delete it themselves.
FieldDef* makeField(const char* name, int type, int offset, int size, int decimals = 0,
                    int16_t id = 1) {
    unsigned char record[32];
    encodeFieldRecord(record, id, 7, name, type, offset, size, decimals, 0);
    return new FieldDef(record);
}

TEST(FieldDef, FromFieldRecord) {
    unsigned char record[32];
    // The space in "Cust No" is expected to come back as an underscore, and the 0x0400 flags are
    // expected to pass through unchanged.
    encodeFieldRecord(record, 12, 7, "Cust No", kTypeDecimal, 40, 5, 2, 0x0400);
    FieldDef field(record);
    EXPECT_STREQ(field.name, "Cust_No");
    EXPECT_EQ(field.fieldId, 12);
    EXPECT_EQ(field.type, kTypeDecimal);
    // The record offset 40 fills both position and recordOffset.
    EXPECT_EQ(field.position, 40);
    EXPECT_EQ(field.recordOffset, 40);
    EXPECT_EQ(field.size, 5);
    EXPECT_EQ(field.decimals, 2);
    EXPECT_EQ(field.flags, 0x0400);
    EXPECT_TRUE(field.shown);
    EXPECT_EQ(field.formula, nullptr);
    EXPECT_EQ(field.displayWidth, 12);  // 2 x 5 + 2

    // Decimals count only for Decimal fields; every other type gets 2.
    std::unique_ptr<FieldDef> integer(makeField("Qty", kTypeInteger, 0, 4, 5));
    EXPECT_EQ(integer->decimals, 2);
}

// A negative width marks a left-aligned column whose size is the absolute value. HeadingLines
// shows this, with -3 giving "Nm " and 5 giving "  Qty".
struct WidthCase {
    const char* name;
    int type;
    int size;
    int width;
};

TEST(FieldDef, DefaultWidth) {
    // Worked cases: "cust.customer_name" uses only the part after the '.', which is 13 characters
    // and wider than size 10, so the width is -13. The three text types LString, ZString and Note
    // with sizes 10, 10 and 100 get one less than their size. Decimal size 3 gives 2 x 3 + 2 = 8.
    const WidthCase cases[] = {
        {"Name", kTypeString, 30, -30},
        {"Quantity", kTypeInteger, 2, 8},  // the heading is longer than 6
        {"cust.customer_name", kTypeString, 10, -13},
        {"N", kTypeInteger, 1, 3},
        {"N", kTypeUnsigned, 4, 11},
        {"N", kTypeAutoIncrement, 8, 20},
        {"N", kTypeInteger, 3, 20},
        {"N", kTypeFloat, 4, 11},
        {"N", kTypeBFloat, 8, 20},
        {"N", kTypeFloat, 10, 25},
        {"N", kTypeFloat, 6, 1},  // width 0 becomes the heading length, positive
        {"N", kTypeDate, 4, 10},
        {"N", kTypeTime, 4, 9},
        {"N", kTypeDecimal, 3, 8},
        {"N", kTypeLString, 10, -9},
        {"N", kTypeZString, 10, -9},
        {"N", kTypeNote, 100, -99},
        {"N", kTypeCurrency, 8, 21},
        {"Flag", kTypeLogical, 1, 4},
        {".x", kTypeString, 1, -2},  // a leading '.' does not split the name
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " type " << c.type << " size " << c.size);
        // Every case is built at offset 0 with 0 decimals, so only the name, type and size vary.
        std::unique_ptr<FieldDef> field(makeField(c.name, c.type, 0, c.size));
        EXPECT_EQ(defaultWidth(*field), c.width);
    }
}

TEST(FieldDef, CalculatedFieldAndCopy) {
    // The arguments 3 and 2 are the width and the decimals. A width of 3 is too narrow for
    // "Total", so the 5-character name sets the display width. A calculated field has no record,
    // so fieldId is 0.
    FieldDef calc("Total", "Qty * Price", 3, 2);
    EXPECT_EQ(calc.type, kTypeCalculated);
    EXPECT_EQ(calc.displayWidth, 5);  // the name is longer than the width
    EXPECT_EQ(calc.fieldId, 0);
    ASSERT_NE(calc.formula, nullptr);
    EXPECT_STREQ(*calc.formula, "Qty * Price");

    FieldDef copy(calc);
    ASSERT_NE(copy.formula, nullptr);
    // Comparing the raw pointers shows that the copy holds its own formula storage and does not
    // share the original's.
    EXPECT_NE(copy.formula.get(), calc.formula.get());  // deep copy
    EXPECT_STREQ(*copy.formula, "Qty * Price");
    EXPECT_EQ(copy.displayWidth, 5);
    EXPECT_EQ(copy.decimals, 2);
}

TEST(FieldList, NameIndexIgnoresCaseAndKeepsTheFirstOfAName) {
    FieldList list;
    FieldDef* first = makeField("Name", kTypeString, 0, 10, 0, 1);
    FieldDef* second = makeField("NAME", kTypeString, 10, 10, 0, 2);
    FieldDef* other = makeField("City", kTypeString, 20, 10, 0, 3);
    // add is expected to return 1, 2 and 3 for successive fields, and to point each field's owner
    // back at the list.
    EXPECT_EQ(list.add(first), 1);
    EXPECT_EQ(list.add(second), 2);
    EXPECT_EQ(list.add(other), 3);
    EXPECT_EQ(first->owner, &list);
    EXPECT_EQ(second->owner, &list);

    // The lookup ignores case, so "name" finds the first field. "NAME" was added later, and the
    // index keeps only the first field of a given name.
    EXPECT_EQ(list.findByName("name"), first);
    EXPECT_EQ(list.findByName("city"), other);
    EXPECT_EQ(list.findByName("nothing"), nullptr);
    EXPECT_EQ(list.first(), first);
    EXPECT_EQ(list.next(), second);
    EXPECT_EQ(list.current(), second);
    // findById matches the fieldId encoded in the record, not the position in the list.
    EXPECT_EQ(list.findById(2), second);
    EXPECT_EQ(list.findById(9), nullptr);

    // Removing the indexed entry takes its name out of the index; the second
    // field of that name was never in it.
    EXPECT_TRUE(list.removeByName("NAME"));
    EXPECT_EQ(list.count(), 2);
    // The remaining "NAME" field shifts to index 0, yet it cannot be removed by name because it
    // was never indexed.
    EXPECT_EQ(list.peek(0), second);
    EXPECT_EQ(list.findByName("name"), nullptr);
    EXPECT_FALSE(list.removeByName("name"));

    // clear empties both the list and the index, and later adds are indexed again from scratch.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.findByName("city"), nullptr);
    list.add(makeField("City", kTypeString, 0, 5));
    EXPECT_NE(list.findByName("CITY"), nullptr);
}

// Every change to the name index shows in its change count; lookups and
// cursor movement leave the count alone.
TEST(FieldList, NameIndexChangesCountAddsRemovalsAndClearing) {
    FieldList list;
    auto changes = list.nameIndexChanges();
    list.add(makeField("Name", kTypeString, 0, 10));
    EXPECT_NE(list.nameIndexChanges(), changes);
    changes = list.nameIndexChanges();
    EXPECT_NE(list.findByName("name"), nullptr);
    list.first();
    EXPECT_EQ(list.nameIndexChanges(), changes);
    EXPECT_TRUE(list.removeByName("NAME"));
    EXPECT_NE(list.nameIndexChanges(), changes);
    changes = list.nameIndexChanges();
    // A removal that finds nothing leaves the count unchanged.
    EXPECT_FALSE(list.removeByName("NAME"));
    EXPECT_EQ(list.nameIndexChanges(), changes);
    list.add(makeField("City", kTypeString, 0, 5));
    changes = list.nameIndexChanges();
    // Clearing a list that holds an indexed field counts as a change.
    list.clear();
    EXPECT_NE(list.nameIndexChanges(), changes);
}

// A list made in the place of a destroyed one, with the same changes made to
// it, must not look unchanged to a lookup remembered from the old list.
TEST(FieldList, ListInTheSamePlaceNeverRepeatsAStamp) {
    // Placement new builds two lists at the same address, one after the other. Both lists get the
    // same adds, so a stamp made only from the address and the list's own change count would
    // repeat here.
    alignas(FieldList) unsigned char place[sizeof(FieldList)];
    auto* first = new (place) FieldList;
    first->add(makeField("Name", kTypeString, 0, 10));
    auto stamp = first->nameIndexChanges();
    // Objects made by placement new must be destroyed explicitly before the storage is reused.
    first->~FieldList();
    auto* second = new (place) FieldList;
    second->add(makeField("Name", kTypeString, 0, 10));
    EXPECT_NE(second->nameIndexChanges(), stamp);
    second->~FieldList();
}

TEST(FieldList, HeadingLines) {
    FieldList list;
    FieldDef* a = makeField("cust.Qty", kTypeInteger, 0, 2);
    a->displayWidth = 5;
    FieldDef* hidden = makeField("Hidden", kTypeString, 2, 4);
    hidden->shown = false;
    FieldDef* c = makeField("Nm", kTypeString, 6, 3);
    c->displayWidth = -3;
    list.add(a);
    list.add(hidden);
    list.add(c);
    EXPECT_STREQ(list.headingLine(1), " cust    ");
    EXPECT_STREQ(list.headingLine(2), "  Qty Nm ");

    // A hidden first field does not leave a blank at the start.
    FieldList second;
    FieldDef* h = makeField("H", kTypeString, 0, 2);
    h->shown = false;
    second.add(h);
    FieldDef* d = makeField("D", kTypeString, 2, 2);
    second.add(d);
    // With "H" hidden, "D" takes its default width -2 and starts the line directly: "D ".
    EXPECT_STREQ(second.headingLine(2), "D ");
}

TEST(FieldTypes, DescriptionsAndKinds) {
    struct Case {
        int type;
        int size;
        const char* text;
        bool isText;
        bool isNumeric;
    };
    // Date, Money and NumericSA are expected to count as neither text nor numeric. Calculated is
    // numeric, and its text has no size. A type value outside the known constants gives "Unknown
    // type".
    const Case cases[] = {
        {kTypeString, 30, "String(30)", true, false},
        {kTypeInteger, 4, "Integer(4)", false, true},
        {kTypeFloat, 8, "Float(8)", false, true},
        {kTypeDate, 4, "Date(4)", false, false},
        {kTypeMoney, 8, "Money(8)", false, false},
        {kTypeUnsigned, 2, "Unsigned Integer(2)", false, true},
        {kTypeAutoIncrement, 4, "Auto Increment(4)", false, true},
        {kTypeLString, 10, "LString(10)", true, false},
        {kTypeNote, 100, "Note(100)", true, false},
        {kTypeCurrency, 8, "Currency(8)", false, true},
        {kTypeDecimal, 5, "Decimal(5)", false, true},
        {kTypeBFloat, 4, "BFloat(4)", false, true},
        {kTypeNumericSA, 4, "NumericSA(4)", false, false},
        {kTypeCalculated, 0, "Calculated", false, true},
        {42, 4, "Unknown type", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<FieldDef> field(makeField("F", c.type, 0, c.size));
        EXPECT_STREQ(fieldTypeText(*field), c.text);
        EXPECT_EQ(isTextType(*field), c.isText);
        EXPECT_EQ(isNumericType(*field), c.isNumeric);
    }
}

TEST(FileRecord, IdNameAndLocation) {
    unsigned char record[97];
    // The negative id -3 and the backslashes in the path are expected to come back unchanged.
    encodeFileRecord(record, -3, "Customer", "C:\\DATA\\CUST.DAT");
    EXPECT_EQ(fileRecordId(record), -3);
    EXPECT_STREQ(fileRecordName(record), "Customer");
    EXPECT_STREQ(fileRecordLocation(record), "C:\\DATA\\CUST.DAT");
}

TEST(FieldTypes, ClearFieldZeroesOnlyItsBytes) {
    std::unique_ptr<FieldDef> field(makeField("F", kTypeString, 2, 3));
    unsigned char record[6] = {1, 2, 3, 4, 5, 6};
    // A field at offset 2 with size 3 clears bytes 2 to 4 only, leaving bytes 0, 1 and 5
    // untouched.
    clearField(*field, record);
    const unsigned char expected[6] = {1, 2, 0, 0, 0, 6};
    EXPECT_EQ(0, memcmp(record, expected, 6));
}

}  // namespace
}  // namespace kvx
