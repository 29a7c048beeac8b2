// Building the sample definition and its records.
#include "tests/expr/SampleFile.h"

#include "dictionary/DictionaryWriter.h"
#include "dictionary/FieldTypes.h"
#include "dictionary/FieldValues.h"

namespace kvx {

namespace {

// One row of the field table: the name, the dictionary type code, the byte offset in the record,
// the size in bytes and the decimal places. The constructor hands each field of a row to
// encodeFieldRecord in this order.
struct FieldSpec {
    const char* name;
    int type;
    int offset;
    int size;
    int decimals;
};

// The offsets are contiguous: each offset is the previous one plus its size. For example, Name at
// 0 with size 20 puts City at 20, and City's 15 bytes put Balance at 35. The last row, Blob at 159
// with size 4, ends at 163, which equals kRecordLength. Amount is the only row with decimal places
// (2).
const FieldSpec kSampleFields[] = {
    {"Name", kTypeString, 0, 20, 0},      {"City", kTypeString, 20, 15, 0},
    {"Balance", kTypeInteger, 35, 4, 0},  {"Qty One", kTypeInteger, 39, 2, 0},
    {"Qty Two", kTypeUnsigned, 41, 4, 0}, {"Price", kTypeFloat, 45, 8, 0},
    {"Ratio", kTypeFloat, 53, 4, 0},      {"Created", kTypeDate, 57, 4, 0},
    {"At Time", kTypeTime, 61, 4, 0},     {"Amount", kTypeDecimal, 65, 4, 2},
    {"Cash", kTypeCurrency, 69, 8, 0},    {"Active", kTypeLogical, 77, 1, 0},
    {"Bf", kTypeBFloat, 78, 8, 0},        {"Code", kTypeLString, 86, 10, 0},
    {"Memo", kTypeZString, 96, 12, 0},    {"Counter", kTypeAutoIncrement, 108, 4, 0},
    {"Flag", kTypeBit, 112, 1, 0},        {"Wealth", kTypeMoney, 113, 8, 0},
    {"Huge", kTypeInteger, 121, 8, 0},    {"Ext", kTypeFloat, 129, 10, 0},
    {"Formula", kTypeString, 139, 20, 0}, {"Blob", kTypeLvar, 159, 4, 0},
};

}  // namespace

// Builds the definition from one encoded file record with id 1, then adds one encoded field record
// per table row. The rows get ids 1 through 22, in table order.
SampleFile::SampleFile() {
    // The buffer size must match what encodeFileRecord writes; field records use 32 bytes below.
    unsigned char fileRecord[97];
    encodeFileRecord(fileRecord, 1, "SAMPLE", "sample.dat");
    // No open data file is passed, so the definition is built only from the encoded records and
    // the fields added next.
    definition_ = std::make_unique<DictionaryDef>(fileRecord, "sample.dat", nullptr);
    int16_t id = 1;
    // Rows are added in table order, so the fields list keeps the table's order.
    for (const FieldSpec& spec : kSampleFields) {
        unsigned char fieldRecord[32];
        encodeFieldRecord(fieldRecord, id++, 1, spec.name, spec.type, spec.offset, spec.size,
                          spec.decimals, 0);
        definition_->fields.add(new FieldDef(fieldRecord));
    }
}

std::vector<unsigned char> SampleFile::makeRecord(
    std::initializer_list<std::pair<const char*, const char*>> values) {
    // The record starts zero-filled at the full length, so any field not named in values keeps
    // all-zero bytes.
    std::vector<unsigned char> record(kRecordLength, 0);
    // Pairs are stored in the order given; a later pair for the same name overwrites the earlier
    // bytes.
    for (const auto& [name, text] : values) {
        const FieldDef* field = definition_->fields.findByName(name);
        // A missing name or a text the conversion rejects clears allStored_. Nothing sets it back,
        // so one failure in any call stays visible for the object's lifetime, and the remaining
        // pairs are still stored.
        if (!field || !textToField(*field, record.data(), text)) allStored_ = false;
    }
    return record;
}

// Returns four records. The first sets every convertible field; the second uses negatives, empty
// texts and extreme values; the third is all zeros; the fourth sets a few fields with quotes and
// boundary values. Records built through makeRecord report rejected texts through allStored().
std::vector<std::vector<unsigned char>> SampleFile::sampleRecords() {
    std::vector<std::vector<unsigned char>> records;
    records.push_back(
        makeRecord({{"Name", "Smith"},   {"City", "Boston"},      {"Balance", "1500"},
                    {"Qty_One", "3"},    {"Qty_Two", "4"},        {"Price", "2.5"},
                    {"Ratio", "0.25"},   {"Created", "03/15/95"}, {"At_Time", "10:30"},
                    {"Amount", "12.50"}, {"Cash", "7.25"},        {"Active", "Y"},
                    {"Bf", "1.5"},       {"Code", "AB"},          {"Memo", "memo text"},
                    {"Counter", "7"},    {"Flag", "N"},           {"Huge", "9000000000"},
                    {"Ext", "0.1"},      {"Formula", "Balance*2"}}));
    // Edge values: negatives, a four-digit year, the 12:00a midnight form, empty LString and
    // ZString texts, 1e300 in the 10-byte float, and a formula text with an unclosed parenthesis.
    records.push_back(makeRecord({{"Name", "jones"},     {"City", "Chicago"},
                                  {"Balance", "-20"},    {"Qty_One", "-3"},
                                  {"Qty_Two", "0"},      {"Price", "-1e3"},
                                  {"Ratio", "3"},        {"Created", "12/31/1999"},
                                  {"At_Time", "12:00a"}, {"Amount", "-0.5"},
                                  {"Cash", "-1.5"},      {"Active", "N"},
                                  {"Bf", "-2"},          {"Code", ""},
                                  {"Memo", ""},          {"Counter", "0"},
                                  {"Flag", "Y"},         {"Huge", "-1"},
                                  {"Ext", "1e300"},      {"Formula", "LEFT(Name"}}));
    // Pushed directly instead of through makeRecord, so every field is zero bytes and allStored_
    // is left untouched.
    records.push_back(std::vector<unsigned char>(kRecordLength, 0));
    // Only nine fields are set. Name has leading spaces and both quote characters, City holds
    // date-like text in a string field, Created is the leap day of 2000, At_Time is one second
    // before midnight, and Code has nine characters for a 10-byte LString.
    records.push_back(makeRecord({{"Name", "  it's \"x\""},
                                  {"City", "12/25/95"},
                                  {"Balance", "0"},
                                  {"Price", "0.5"},
                                  {"Created", "02/29/2000"},
                                  {"At_Time", "11:59:59p"},
                                  {"Amount", "9999.99"},
                                  {"Code", "zzzzzzzzz"},
                                  {"Formula", "\"a\" + 'b'"}}));
    return records;
}

// The new field is appended after the 22 table fields. The returned pointer is the same object
// held in definition_->fields.
FieldDef* SampleFile::addCalculated(const char* name, const char* formula) {
    FieldDef* field = new FieldDef(name, formula, 10, 2);
    definition_->fields.add(field);
    return field;
}

}  // namespace kvx
